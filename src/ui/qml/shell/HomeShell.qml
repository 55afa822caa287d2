import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Zarvelo

// The frame of the running program: the five tab pages, the navigation (bottom bar and
// drawer below 700 px, side panel from 700 px), the floating button, the server-down
// indicator, and the target for files dropped on the window.
Item {
    id: shell
    objectName: "homeShell"
    property QtObject home: null
    property QtObject navigator: null
    property QtObject dropTarget: null
    property QtObject devices: null
    property QtObject sendPage: null
    property QtObject inbox: null
    property QtObject settings: null
    property QtObject pages: null
    readonly property bool compact: home ? home.compact : false
    readonly property int tab: home ? home.currentTab : 1

    Binding { target: shell.home; property: "windowWidth"; value: shell.width; when: shell.home !== null }

    function choose(index) {
        if (home) home.changeHomeTab(index)
    }

    PageBackground { anchors.fill: parent }

    // Wide: the side panel along the leading edge.
    Rectangle {
        id: sidePanel
        objectName: "sidePanel"
        visible: !shell.compact
        // An anchor rather than x, so that right-to-left puts the panel on the right.
        anchors.left: parent.left
        width: 220
        height: parent.height
        color: Qt.alpha(AppTheme.surface, AppTheme.dark ? 0.93 : 0.95)
        HomeNavigation {
            width: parent.width
            home: shell.home
            onChosen: (index) => shell.choose(index)
            onErrorChosen: shell.home.confirmServerRestart()
        }
        Rectangle {
            anchors.right: parent.right
            width: 1; height: parent.height
            color: Qt.alpha(AppTheme.outlineVariant, 0.5)
        }
    }

    // Compact: the app bar over the page.
    Item {
        id: appBar
        objectName: "appBar"
        visible: shell.compact
        width: parent.width
        height: 56
        z: 2
        ToolButton {
            objectName: "menuButton"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            contentItem: AppIcon { codePoint: 0xE3DC }
            ToolTip.visible: hovered
            ToolTip.text: Texts.common.menu
            onClicked: drawer.open()
        }
        Text {
            anchors.centerIn: parent
            text: shell.home ? shell.home.tabLabels[shell.tab] : ""
            textFormat: Text.PlainText
            font.pixelSize: AppTheme.titleLarge.pixelSize
            color: AppTheme.onSurface
        }
        ToolButton {
            objectName: shell.home && shell.home.serverDown ? "serverErrorButton" : "settingsButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            contentItem: AppIcon {
                codePoint: shell.home && shell.home.serverDown ? 0xF02A1 : 0xE57F
                color: shell.home && shell.home.serverDown ? AppTheme.error : AppTheme.onSurface
            }
            ToolTip.visible: hovered
            ToolTip.text: shell.home && shell.home.serverDown ? Texts.common.error : Texts.settingsPage.title
            onClicked: shell.home.serverDown ? shell.home.confirmServerRestart()
                                             : shell.home.openStandalonePage(3)
        }
    }

    Drawer {
        id: drawer
        objectName: "navigationDrawer"
        width: Math.min(shell.width * 0.8, 300)
        height: shell.height
        edge: shell.LayoutMirroring.enabled ? Qt.RightEdge : Qt.LeftEdge
        background: Rectangle { color: AppTheme.surfaceContainerLow }
        HomeNavigation {
            width: parent.width
            drawerForm: true
            home: shell.home
            onChosen: (index) => {
                drawer.close()
                if (index <= 2) shell.choose(index)
                else if (index === 4 && shell.pages) shell.pages.openAbout()
                else shell.home.openStandalonePage(index)
            }
        }
    }

    // The page area; tabs without their page yet show their title.
    Item {
        id: pageArea
        objectName: "pageArea"
        anchors.top: parent.top
        anchors.topMargin: shell.compact ? 56 : 0
        anchors.bottom: parent.bottom
        anchors.bottomMargin: shell.compact ? bottomBar.height : 0
        anchors.left: parent.left
        anchors.leftMargin: shell.compact ? 0 : sidePanel.width
        anchors.right: parent.right

        Repeater {
            model: 5
            delegate: EmptyTabPage {
                required property int index
                anchors.fill: parent
                tabIndex: index
                visible: shell.tab === index && index !== 4 && !(index === 0 && shell.inbox) && !(index === 3 && shell.settings) && !(index === 1 && shell.sendPage) && !(index === 2 && shell.devices)
            }
        }

        DevicesPage {
            anchors.fill: parent
            visible: shell.tab === 2 && model !== null
            model: shell.devices ? shell.devices.page : null
            wide: !shell.compact
        }

        SendPage {
            anchors.fill: parent
            model: shell.sendPage
            wide: !shell.compact
            visible: shell.tab === 1 && shell.sendPage !== null
        }

        InboxPage {
            anchors.fill: parent
            visible: shell.tab === 0 && shell.inbox !== null
            inbox: shell.inbox
            gridView: shell.home ? shell.home.gridView : false
        }

        SettingsPage {
            anchors.fill: parent
            visible: shell.tab === 3 && shell.settings !== null
            settings: shell.settings
        }

        AboutPage {
            anchors.fill: parent
            visible: shell.tab === 4
            model: shell.pages ? shell.pages.about : null
            pages: shell.pages
        }

        DropOverlay {
            anchors.fill: parent
            visible: shell.home !== null && shell.home.dragging
        }
    }

    // Compact: the first three tabs along the bottom edge.
    Row {
        id: bottomBar
        objectName: "bottomBar"
        visible: shell.compact
        anchors.bottom: parent.bottom
        width: parent.width
        height: 80
        Repeater {
            model: 3
            delegate: ItemDelegate {
                required property int index
                objectName: "bottomDestination_" + index
                width: bottomBar.width / 3
                height: bottomBar.height
                readonly property bool selected: shell.tab === index || (index === 0 && shell.tab > 2)
                background: Item {}
                contentItem: Column {
                    spacing: 4
                    topPadding: 12
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 64; height: 32; radius: 16
                        color: selected ? AppTheme.inversePrimary : "transparent"
                        NavigationBadge {
                            anchors.centerIn: parent
                            count: index === 0 && shell.home ? shell.home.unreadCount : 0
                            icon.glyph: Icons.tabIcon(index, selected)
                        }
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: shell.home ? shell.home.tabLabels[index] : ""
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        color: AppTheme.onSurface
                    }
                }
                onClicked: shell.choose(index)
            }
        }
    }

    RoundButton {
        id: fab
        objectName: "floatingButton"
        visible: shell.home !== null && shell.home.fabVisible
        width: 56; height: 56
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 16
        anchors.bottomMargin: (shell.compact ? bottomBar.height : 0) + 16
        background: Rectangle {
            radius: 28
            color: AppTheme.dark ? AppTheme.primaryContainer : AppTheme.primary
        }
        contentItem: AppIcon {
            codePoint: shell.home ? shell.home.fabIcon : 0
            mirrored: shell.home ? shell.home.fabMirrored : false
            color: AppTheme.dark ? AppTheme.onPrimaryContainer : AppTheme.onPrimary
        }
        ToolTip.visible: hovered
        ToolTip.text: shell.home ? shell.home.fabTooltip : ""
        onClicked: shell.home.pressFloatingButton()
    }

    DropArea {
        id: dropArea
        objectName: "dropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onEntered: (drag) => {
            // Drags that this window started (received files) are not sent back.
            if (!shell.dropTarget || !shell.dropTarget.accepts(drag.source !== null, drag.formats)) {
                drag.accepted = false
                return
            }
            drag.accepted = true
            shell.home.dragging = true
        }
        onExited: if (shell.home) shell.home.dragging = false
        onDropped: (drop) => {
            shell.home.dragging = false
            if (!shell.dropTarget || !shell.dropTarget.accepts(drop.source !== null, drop.formats))
                return
            drop.acceptProposedAction()
            shell.dropTarget.dropUrls(drop.urls)
        }
    }
}

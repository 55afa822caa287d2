import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zarvelo

// The send tab: the selection panel, then the nearby devices as cards with the progress
// of a send to them, the placeholder while none is listed or a scan runs, and the hidden
// devices on demand. Keeps its own state while another tab is shown.
Item {
    id: page
    objectName: "sendPage"
    property QtObject model: null
    // The window is in its wide layout (at least 700 px).
    property bool wide: false

    property bool hiddenOpen: false
    property bool panelExpanded: false
    property int panelPages: 1
    property int previousVisibleCount: 0

    readonly property int visibleCount: model ? model.visibleDevices.count : 0
    readonly property bool scanning: model ? model.scanning : false
    readonly property bool showPlaceholder: visibleCount === 0 || scanning
    readonly property real inset: (wide || list.width >= 500) ? Math.max(0, (list.width - 500) / 2 - 16) : 0

    PageBackground { anchors.fill: parent }

    Flickable {
        id: list
        objectName: "sendPageList"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.DragOverBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        // Pulling down far enough starts a scan; it is not waited for.
        onDragEnded: if (contentY < -40 && page.model) page.model.refresh()

        Column {
            id: column
            x: page.inset
            width: list.width - 2 * page.inset
            topPadding: page.wide ? 8 : 0
            // The floating button must not cover the last card.
            bottomPadding: (page.wide ? 8 : 0) + LayoutRules.floatingButtonRoom

            SelectedFilesPanel {
                width: parent.width
                model: page.model
                expanded: page.panelExpanded
                pages: page.panelPages
                onExpandedToggled: (value) => {
                    page.panelExpanded = value
                    if (value) page.panelPages = 1
                }
                onShowMore: page.panelPages += 1
            }

            RowLayout {
                x: 16
                width: parent.width - 32
                height: 48
                Text {
                    Layout.fillWidth: true
                    text: Texts.sendPage.nearbyDevices
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: AppTheme.onSurface
                    font.pixelSize: AppTheme.titleMedium.pixelSize
                    font.weight: Font.Medium
                }
                ScanRefreshButton {
                    objectName: "sendScanRefreshButton"
                    scanning: page.scanning
                    onClicked: if (page.model) page.model.refresh()
                }
                DeviceTypeFilterButton { model: page.model }
            }

            // The placeholder slot: slides in over 350 ms when a scan starts while devices
            // are listed, else it switches at once.
            Item {
                id: slot
                width: parent.width
                clip: true
                property bool animate: false
                height: page.showPlaceholder ? placeholder.implicitHeight : 0
                opacity: page.showPlaceholder ? 1 : 0
                Behavior on height { enabled: slot.animate; NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
                Behavior on opacity { enabled: slot.animate; NumberAnimation { duration: 350 } }
                DevicePlaceholderCard {
                    id: placeholder
                    objectName: "device-placeholder"
                    width: parent.width
                    scanning: page.scanning
                    visible: page.showPlaceholder || slot.height > 0
                }
                Item {
                    objectName: "device-placeholder-empty"
                    visible: !page.showPlaceholder
                    width: 0; height: 0
                }
            }

            Repeater {
                model: page.model ? page.model.visibleDevices : null
                delegate: targetCard
            }

            ToolButton {
                objectName: "showMoreDevices"
                anchors.horizontalCenter: parent.horizontalCenter
                contentItem: AppIcon {
                    codePoint: 0xE09C
                    rotation: page.hiddenOpen ? -90 : 90
                }
                ToolTip.visible: hovered
                ToolTip.text: page.hiddenOpen ? Texts.sendPage.showLess : Texts.sendPage.showMore
                onClicked: {
                    page.hiddenOpen = !page.hiddenOpen
                    if (page.hiddenOpen) scrollToEnd.restart()
                }
            }

            Item { width: 1; height: 10 }

            Column {
                id: hiddenArea
                objectName: "hiddenDevicesArea"
                width: parent.width
                visible: opacity > 0
                opacity: page.hiddenOpen ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 500 } }
                height: page.hiddenOpen ? implicitHeight : 0

                Repeater {
                    model: page.hiddenOpen && page.model ? page.model.hiddenDevices : null
                    delegate: targetCard
                }
                Text {
                    x: 16
                    width: parent.width - 32
                    horizontalAlignment: Text.AlignHCenter
                    text: Texts.sendPage.hiddenDevicesHint
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    lineHeight: 1.6
                    color: AppTheme.onSurfaceVariant
                    font.pixelSize: 14
                }
                Item { width: 1; height: 10 }
                Button {
                    objectName: "sendHelpButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    flat: true
                    text: Texts.sendPage.needHelp
                    onClicked: if (page.model) page.model.openHelp()
                }
            }
        }
    }

    // 200 ms after the hidden area opens, the list scrolls to its end over a second.
    SequentialAnimation {
        id: scrollToEnd
        PauseAnimation { duration: 200 }
        ScriptAction { script: scrollEnd.to = Math.max(0, list.contentHeight - list.height) }
        NumberAnimation {
            id: scrollEnd
            target: list
            property: "contentY"
            duration: 1000
            easing.type: Easing.Bezier
            easing.bezierCurve: [0, 0, 0.58, 1.0, 1, 1]
        }
    }

    onVisibleCountChanged: {
        // Slide only when devices stay listed and there were some before.
        slot.animate = visibleCount > 0 && previousVisibleCount > 0
        Qt.callLater(() => { page.previousVisibleCount = page.visibleCount })
    }
    onScanningChanged: slot.animate = visibleCount > 0 && previousVisibleCount > 0

    Component {
        id: targetCard
        Item {
            id: tile
            required property int index
            required property int deviceType
            required property string displayName
            required property string deviceModel
            required property string ip
            required property bool paired
            required property var summary
            required property string fingerprint
            readonly property bool inHiddenList: parent === hiddenArea
            width: column.width
            height: card.implicitHeight + 10
            DeviceCard {
                id: card
                objectName: "deviceCard_" + tile.ip
                x: 16
                width: parent.width - 32
                deviceType: tile.deviceType
                displayName: tile.displayName
                deviceModel: tile.deviceModel
                ip: tile.ip
                paired: tile.paired
                summary: tile.summary === undefined ? null : tile.summary
                watermarkCodePoint: 0xE41F
                tappable: true
                onTapped: page.model.tapDevice(tile.inHiddenList, tile.index)
            }
        }
    }
}

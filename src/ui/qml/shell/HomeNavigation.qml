import QtQuick
import QtQuick.Controls
import Zarvelo

// The five destinations (and, in panel form while the server is down, a red sixth one
// that offers the restart). In drawer form a header names the product.
Column {
    id: nav
    property QtObject home: null
    property bool drawerForm: false
    signal chosen(int index)
    signal errorChosen()

    topPadding: drawerForm ? 0 : 12
    spacing: 0

    Text {
        visible: nav.drawerForm
        padding: 16
        text: Texts.appName
        textFormat: Text.PlainText
        font.pixelSize: AppTheme.headlineSmall.pixelSize
        color: AppTheme.onSurface
    }

    Repeater {
        model: 5
        delegate: Column {
            required property int index
            width: nav.width
            Item {
                visible: index === 3
                width: parent.width; height: 36
                Rectangle { x: 28; width: parent.width - 56; height: 1; anchors.verticalCenter: parent.verticalCenter; color: AppTheme.outlineVariant }
            }
            ItemDelegate {
                id: destination
                objectName: "navDestination_" + index
                width: parent.width - 24
                x: 12
                height: 56
                highlighted: nav.home && nav.home.currentTab === index
                background: Rectangle {
                    radius: 28
                    color: parent.highlighted ? AppTheme.inversePrimary : "transparent"
                }
                contentItem: Row {
                    spacing: 12
                    leftPadding: 4
                    NavigationBadge {
                        anchors.verticalCenter: parent.verticalCenter
                        count: index === 0 && nav.home ? nav.home.unreadCount : 0
                        icon.glyph: Icons.tabIcon(index, destination.highlighted)
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: nav.home ? nav.home.tabLabels[index] : ""
                        textFormat: Text.PlainText
                        font.pixelSize: AppTheme.labelLarge.pixelSize
                        font.weight: Font.Medium
                        color: AppTheme.onSurface
                    }
                }
                onClicked: nav.chosen(index)
            }
        }
    }

    Column {
        visible: !nav.drawerForm && nav.home !== null && nav.home.serverDown
        width: nav.width
        Item {
            width: parent.width; height: 36
            Rectangle { x: 28; width: parent.width - 56; height: 1; anchors.verticalCenter: parent.verticalCenter; color: AppTheme.outlineVariant }
        }
        ItemDelegate {
            objectName: "navDestinationError"
            width: parent.width - 24
            x: 12
            height: 56
            contentItem: Row {
                spacing: 12
                leftPadding: 4
                AppIcon { anchors.verticalCenter: parent.verticalCenter; codePoint: 0xF02A1; color: AppTheme.error }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Texts.common.error
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.labelLarge.pixelSize
                    color: AppTheme.error
                }
            }
            onClicked: nav.errorChosen()
        }
    }
}

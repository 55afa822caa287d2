import QtQuick
import QtQuick.Controls
import Zarvelo

// One received file in the grid: a square card with the picture, name and size.
InboxEntryBase {
    id: tile
    objectName: "inboxTile_" + entryIndex
    property string name: ""
    property string sizeLabel: ""

    Rectangle {
        anchors.fill: parent
        anchors.margins: 4
        radius: 12
        color: tile.isSelected ? Qt.alpha(AppTheme.primary, AppTheme.dark ? 0.24 : 0.16)
                             : AppTheme.surfaceContainerLow
        FileTypeBadge {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 16
            width: Math.min(parent.width, parent.height) * 0.45
            height: width
            fileName: tile.name
        }
        Column {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 10
            Text {
                width: parent.width
                text: tile.name
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: AppTheme.bodyMedium.pixelSize
                color: tile.isSelected ? AppTheme.primary : AppTheme.onSurface
            }
            Text {
                width: parent.width
                text: tile.sizeLabel
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: AppTheme.bodySmall.pixelSize
                color: tile.isSelected ? AppTheme.primary : AppTheme.onSurfaceVariant
            }
        }
    }
    Rectangle {
        objectName: "unreadDot"
        width: 10; height: 10; radius: 5
        x: 10; y: 10
        color: AppTheme.primary
        opacity: tile.isUnread ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 350 } }
    }
    EntryCornerButton {
        entry: tile
        menuIcon: 0xE404
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 4
    }
}

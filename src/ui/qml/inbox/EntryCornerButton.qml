import QtQuick
import QtQuick.Controls
import Zarvelo

// The checkbox while selecting, otherwise the item menu button; the two cross-fade.
Item {
    id: corner
    property Item entry: null
    property int menuIcon: 0xE402
    implicitWidth: 40; implicitHeight: 40

    ToolButton {
        objectName: "entryCheck_" + (corner.entry ? corner.entry.entryIndex : -1)
        anchors.fill: parent
        opacity: corner.entry && corner.entry.selecting ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 350 } }
        contentItem: AppIcon {
            codePoint: corner.entry && corner.entry.isSelected ? 0xEF48 : 0xEF53
            color: corner.entry && corner.entry.isSelected ? AppTheme.primary : AppTheme.onSurfaceVariant
        }
        onClicked: corner.entry.inbox.toggleEntry(corner.entry.entryIndex)
    }
    ToolButton {
        objectName: "entryMenuButton_" + (corner.entry ? corner.entry.entryIndex : -1)
        anchors.fill: parent
        opacity: corner.entry && corner.entry.selecting ? 0 : 1
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 350 } }
        contentItem: AppIcon { codePoint: corner.menuIcon; color: AppTheme.onSurfaceVariant }
        onClicked: corner.entry.openMenu(this)
    }
}

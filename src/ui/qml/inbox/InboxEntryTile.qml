import QtQuick
import QtQuick.Controls
import Zarvelo

// One received file in the grid: the shared file card with its picture, name and size,
// the unread dot in its top start corner and the menu or checkbox in the other.
InboxEntryBase {
    id: tileEntry
    objectName: "inboxTile_" + entryIndex
    property string name: ""
    property string sizeLabel: ""
    ownTaps: false

    FileGridCard {
        anchors.fill: parent
        longPressable: true
        tile.name: tileEntry.name
        tile.sizeText: tileEntry.sizeLabel
        tile.path: tileEntry.path
        tile.fileType: tileEntry.typeName
        tile.filePreviews: tileEntry.filePreviews
        tile.version: tileEntry.versionId
        tile.textColor: tileEntry.isSelected ? AppTheme.primary : undefined
        onTapped: tileEntry.inbox.onEntryTap(tileEntry.entryIndex)
        onLongPressed: tileEntry.inbox.onEntryLongPress(tileEntry.entryIndex)
    }
    Rectangle {
        objectName: "unreadDot"
        width: 10; height: 10; radius: 5
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 12
        color: AppTheme.primary
        opacity: tileEntry.isUnread ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 350 } }
    }
    EntryCornerButton {
        entry: tileEntry
        menuIcon: 0xE404
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
    }
}

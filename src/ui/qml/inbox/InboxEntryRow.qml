import QtQuick
import QtQuick.Controls
import Zarvelo

// One received file in the list: picture, name, "{sender} • {size} • {date} {time}",
// the unread dot and the menu or checkbox.
InboxEntryBase {
    id: row
    objectName: "inboxRow_" + entryIndex
    property string name: ""
    property string subtitleText: ""
    property bool roomy: false
    implicitHeight: Math.max(64, texts.implicitHeight + 16)

    Rectangle {
        anchors.fill: parent
        radius: row.roomy ? 16 : 0
        color: row.isSelected ? Qt.alpha(AppTheme.primary, AppTheme.dark ? 0.24 : 0.16) : "transparent"
    }
    Rectangle {
        objectName: "unreadDot"
        width: 8; height: 8; radius: 4
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        color: AppTheme.primary
        opacity: row.isUnread ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 350 } }
    }
    FileThumbnail {
        id: picture
        anchors.left: parent.left
        anchors.leftMargin: 16
        size: 40
        anchors.verticalCenter: parent.verticalCenter
        path: row.path
        fileType: row.typeName
        filePreviews: row.filePreviews
        version: row.versionId
    }
    Column {
        id: texts
        anchors.left: picture.right
        anchors.leftMargin: 16
        anchors.right: corner.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        Text {
            width: parent.width
            text: row.name
            textFormat: Text.PlainText
            maximumLineCount: 2
            wrapMode: Text.WrapAnywhere
            elide: Text.ElideRight
            font.pixelSize: AppTheme.bodyLarge.pixelSize
            color: AppTheme.onSurface
        }
        Text {
            width: parent.width
            text: row.subtitleText
            textFormat: Text.PlainText
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            font.pixelSize: AppTheme.bodyMedium.pixelSize
            color: AppTheme.onSurfaceVariant
        }
    }
    EntryCornerButton {
        id: corner
        entry: row
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
    }
}

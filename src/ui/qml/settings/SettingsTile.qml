import QtQuick
import QtQuick.Controls
import Zarvelo

// One row of a settings card: the icon at the start, the label with an optional second
// line, and an optional control at the end. A tap on the row runs `tapped`.
ItemDelegate {
    id: tile
    property int iconCode: 0
    property bool iconMirrored: false
    property string label: ""
    property string value: ""
    default property alias trailing: trailingHolder.data
    signal tapped()

    width: parent ? parent.width : 0
    implicitHeight: Math.max(56, textColumn.implicitHeight + 16)
    padding: 0
    onClicked: tile.tapped()

    contentItem: Item {
        AppIcon {
            id: iconItem
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            codePoint: tile.iconCode
            mirrored: tile.iconMirrored
            color: AppTheme.onSurfaceVariant
        }
        Column {
            id: textColumn
            anchors.left: iconItem.right
            anchors.leftMargin: 16
            anchors.right: trailingHolder.left
            anchors.rightMargin: trailingHolder.width > 0 ? 12 : 16
            anchors.verticalCenter: parent.verticalCenter
            Text {
                width: parent.width
                text: tile.label
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                font.pixelSize: AppTheme.bodyLarge.pixelSize
                color: AppTheme.onSurface
            }
            Text {
                objectName: tile.objectName + "_value"
                width: parent.width
                visible: tile.value.length > 0
                text: tile.value
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                maximumLineCount: 1
                elide: Text.ElideRight
                font.pixelSize: AppTheme.bodyMedium.pixelSize
                color: AppTheme.onSurfaceVariant
            }
        }
        Row {
            id: trailingHolder
            anchors.right: parent.right
            anchors.rightMargin: children.length > 0 ? 12 : 0
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
        }
    }
}

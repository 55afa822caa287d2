import QtQuick
import QtQuick.Controls
import Zarvelo

// A dialog's switch row: the label in the title style, an optional second line, the switch
// at the end; a tap anywhere on the row flips it.
Item {
    id: row
    property string label: ""
    property string subtitle: ""
    property bool checked: false
    signal toggled(bool value)

    width: parent ? parent.width : 0
    implicitHeight: Math.max(48, texts.implicitHeight + 8)

    MouseArea { anchors.fill: parent; onClicked: row.toggled(!row.checked) }
    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: toggle.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        Text {
            width: parent.width
            text: row.label
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            font.pixelSize: AppTheme.titleMedium.pixelSize
            color: AppTheme.onSurface
        }
        Text {
            width: parent.width
            visible: row.subtitle.length > 0
            text: row.subtitle
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            font.pixelSize: AppTheme.bodyMedium.pixelSize
            color: AppTheme.onSurfaceVariant
        }
    }
    AppSwitch {
        id: toggle
        objectName: row.objectName + "_switch"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        checked: row.checked
        onToggled: row.toggled(checked)
    }
}

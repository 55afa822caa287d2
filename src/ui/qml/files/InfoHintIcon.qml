import QtQuick
import QtQuick.Controls
import Zarvelo

// The info icon; hovering or pressing it shows `text` in a tooltip at most 300 px wide.
Item {
    id: hint
    property string text: ""
    implicitWidth: 24
    implicitHeight: 24

    AppIcon {
        anchors.centerIn: parent
        codePoint: 0xE33D
        size: 20
        color: AppTheme.onSurfaceVariant
    }
    MouseArea {
        id: area
        objectName: "infoHintArea"
        anchors.fill: parent
        hoverEnabled: true
    }
    ToolTip {
        id: tip
        objectName: "infoHintTip"
        visible: area.containsMouse || area.pressed
        contentItem: Text {
            text: hint.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            width: Math.min(300, implicitWidth)
            color: AppTheme.onInverseSurface
        }
        // At most 300 px wide; shorter texts keep their own width.
        width: Math.min(300, tipMetrics.advanceWidth + leftPadding + rightPadding + 1)
        TextMetrics { id: tipMetrics; text: hint.text }
        background: Rectangle { color: AppTheme.inverseSurface; radius: 4 }
    }
}

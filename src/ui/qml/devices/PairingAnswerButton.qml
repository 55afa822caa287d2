import QtQuick
import QtQuick.Controls
import Zarvelo

// One of the pairing page's two big answers: a fixed colour with white text and icon.
Button {
    id: button
    property bool compact: false
    property color fill: "#4CAF50"
    property int codePoint: 0
    property string label: ""

    width: compact ? 200 : 280
    height: compact ? 70 : 100
    contentItem: Row {
        spacing: 12
        Item { width: (button.availableWidth - icon.width - text.implicitWidth - 12) / 2; height: 1 }
        AppIcon {
            id: icon
            anchors.verticalCenter: parent.verticalCenter
            codePoint: button.codePoint
            size: button.compact ? 28 : 40
            color: "white"
        }
        Text {
            id: text
            anchors.verticalCenter: parent.verticalCenter
            text: button.label
            textFormat: Text.PlainText
            font.pixelSize: button.compact ? 20 : 26
            font.weight: Font.Medium
            color: "white"
        }
    }
    background: Rectangle {
        objectName: "answerBackground"
        radius: 16
        color: button.enabled ? button.fill : Qt.alpha(button.fill, 0.5)
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "white"
            opacity: button.pressed ? 0.14 : button.hovered ? 0.08 : 0
        }
    }
}

import QtQuick
import QtQuick.Controls
import Zarvelo

// The filled button of the frames: drawn by the theme itself, since the style's raised
// button draws nothing under the software renderer.
Button {
    id: button
    property color fill: AppTheme.dark ? AppTheme.primaryContainer : AppTheme.primary
    property color ink: AppTheme.dark ? AppTheme.onPrimaryContainer : AppTheme.onPrimary
    property real fontSize: AppTheme.labelLarge.pixelSize

    padding: 16
    implicitHeight: 40
    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        font.pixelSize: button.fontSize
        font.weight: Font.Medium
        color: button.enabled ? button.ink : Qt.alpha(AppTheme.onSurface, 0.38)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitWidth: 64
        radius: height / 2
        color: button.enabled ? button.fill : Qt.alpha(AppTheme.onSurface, 0.12)
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.ink
            opacity: button.pressed ? 0.1 : button.hovered ? 0.08 : 0
        }
    }
}

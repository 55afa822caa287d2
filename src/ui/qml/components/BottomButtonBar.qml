import QtQuick
import Zarvelo

// A wide filled button pinned to the bottom edge over a fade into the page, so content
// scrolling under it fades out instead of being cut.
Item {
    id: bar
    property real startInset: 0
    property real endInset: 0
    property color fadeColor: AppTheme.surface
    // Run on a press; null disables the button.
    property var action: null
    property real buttonHeight: 48
    property real bottomGap: 16
    property alias button: button
    // The button's content; its text by default.
    property alias contentItem: button.contentItem
    property alias text: button.text

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    height: 8 + buttonHeight + bottomGap

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.alpha(bar.fadeColor, 0) }
            GradientStop { position: 0.5; color: bar.fadeColor }
            GradientStop { position: 1.0; color: bar.fadeColor }
        }
    }
    // The fade takes no input; the bar's empty parts let presses through to the page.

    FilledButton {
        id: button
        objectName: "bottomBarButton"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: bar.startInset + 16
        anchors.rightMargin: bar.endInset + 16
        y: 8
        height: bar.buttonHeight
        enabled: bar.action !== null
        fontSize: AppTheme.titleLarge.pixelSize > 0 ? AppTheme.titleLarge.pixelSize : 22
        onClicked: if (bar.action) bar.action()
        background: Rectangle {
            radius: height / 2
            color: button.enabled ? button.fill
                                  : Qt.tint(AppTheme.surface, Qt.alpha(AppTheme.onSurface, 0.12))
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: button.ink
                opacity: button.pressed ? 0.1 : button.hovered ? 0.08 : button.visualFocus ? 0.1 : 0
            }
        }
    }
}

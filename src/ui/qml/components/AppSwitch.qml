import QtQuick
import QtQuick.Controls
import Zarvelo

// A switch drawn by the theme: the style's knob does not show under the software renderer.
Switch {
    id: toggle
    indicator: Rectangle {
        implicitWidth: 52
        implicitHeight: 32
        x: toggle.leftPadding
        y: (toggle.height - height) / 2
        radius: 16
        color: toggle.checked ? AppTheme.primary : AppTheme.surfaceContainerHighest
        border.width: toggle.checked ? 0 : 2
        border.color: AppTheme.outline
        Rectangle {
            readonly property real side: toggle.checked ? 24 : 16
            readonly property real inset: toggle.checked ? 4 : 8
            width: side
            height: side
            radius: side / 2
            anchors.verticalCenter: parent.verticalCenter
            x: toggle.checked !== toggle.mirrored ? parent.width - width - inset : inset
            color: toggle.checked ? AppTheme.onPrimary : AppTheme.outline
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }
}

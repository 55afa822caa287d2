import QtQuick
import Zarvelo

// A soft shadow under a rounded box, 2 px down: a few widening rings of the shadow colour
// stand in for a blur, which the software renderer cannot draw.
Item {
    id: shadow
    property real radius: 0
    property real blur: 6
    // Black at 221/255 in the dark theme, 66/255 in the light one.
    readonly property color shade: Qt.rgba(0, 0, 0, AppTheme.dark ? 221 / 255 : 66 / 255)

    Repeater {
        model: 3
        Rectangle {
            required property int index
            readonly property real grow: (index + 1) * shadow.blur / 6
            x: -grow
            y: 2 - grow
            width: shadow.width + 2 * grow
            height: shadow.height + 2 * grow
            radius: shadow.radius + grow
            color: Qt.alpha(shadow.shade, shadow.shade.a * 0.22 / (index + 1))
        }
    }
}

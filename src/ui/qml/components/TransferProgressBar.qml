import QtQuick
import Zarvelo

// A rounded bar in the primary colour on the theme's track colour.
Rectangle {
    id: bar
    property real value: 0
    implicitHeight: 10
    radius: height / 2
    color: AppTheme.dark ? AppTheme.surfaceContainerHighest : AppTheme.secondaryContainer
    Rectangle {
        width: parent.width * Math.max(0, Math.min(1, bar.value))
        height: parent.height
        radius: parent.radius
        color: AppTheme.primary
    }
}

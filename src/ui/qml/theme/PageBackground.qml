import QtQuick
import Zarvelo

// The page background: the surface with a faint wash from primary at the top to
// secondary at the bottom.
Rectangle {
    color: AppTheme.surface
    gradient: Gradient {
        GradientStop { position: 0.0; color: Qt.alpha(AppTheme.primary, 0.1) }
        GradientStop { position: 0.32; color: Qt.alpha(AppTheme.surface, AppTheme.dark ? 0.06 : 0.04) }
        GradientStop { position: 1.0; color: Qt.alpha(AppTheme.secondary, AppTheme.dark ? 0.03 : 0.02) }
    }
    Rectangle { anchors.fill: parent; z: -1; color: AppTheme.surface }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Zarvelo

// The window's root: the home shell, the welcome overlay's place above it, the navigator's
// pages, sheets and dialogs, and the message bar on top of everything.
Item {
    id: root

    required property string title
    // The application root (theme inputs and the welcome switch); null in a bare window.
    property QtObject app: null
    property QtObject navigator: null
    property QtObject home: null
    property QtObject dropTarget: null
    property QtObject inbox: null
    property QtObject settings: null
    // "system", "light" or "dark"; the application root's setting when there is one.
    property string themeMode: app ? app.themeMode : "light"

    LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true
    Material.theme: AppTheme.dark ? Material.Dark : Material.Light
    Material.accent: AppTheme.primary
    Material.primary: AppTheme.primary

    // The theme's inputs are bound here once; every view reads AppTheme directly. A QML
    // object forwarding the roles read black for "onSurface" (a declared "on" property
    // beside "surface"), which drew dark text on the dark theme.
    Binding { target: AppTheme; property: "themeMode"; value: root.themeMode }
    Binding { target: AppTheme; property: "seedColor"; value: root.app ? root.app.seedColor : null }
    Binding { target: AppTheme; property: "localeTag"; value: root.app ? root.app.localeTag : Qt.locale().name.replace("_", "-") }
    Binding {
        target: AppTheme
        property: "rightToLeft"
        value: Qt.application.layoutDirection === Qt.RightToLeft
    }

    Rectangle { anchors.fill: parent; color: AppTheme.surface }

    Loader {
        anchors.fill: parent
        active: root.home !== null
        sourceComponent: HomeShell {
            home: root.home
            navigator: root.navigator
            dropTarget: root.dropTarget
            inbox: root.inbox
            settings: root.settings
        }
    }

    // The welcome pages come with their own issue; their place is switched already.
    Item {
        objectName: root.app && root.app.body ? root.app.body.overlayKey : "welcome-completed"
        anchors.fill: parent
        clip: true
    }

    NavigatorHost {
        anchors.fill: parent
        navigator: root.navigator
        focus: true
    }

    MessageBarHost {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        navigator: root.navigator
    }
}

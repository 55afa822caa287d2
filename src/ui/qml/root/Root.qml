import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Zarvelo

// The window's root: the home shell, the welcome overlay's place above it, the navigator's
// pages, sheets and dialogs, and the message bar on top of everything.
//
// A control only so that every control inside inherits its font: the Material style
// writes text and flat buttons in capitals, and the catalogue's own case must show.
Control {
    id: root
    objectName: "windowRoot"
    padding: 0
    hoverEnabled: false
    // A control is a focus scope: the navigator's routes take the keys only through it.
    focus: true
    font.capitalization: Font.MixedCase

    required property string title
    // The application root (theme inputs and the welcome switch); null in a bare window.
    property QtObject app: null
    property QtObject navigator: null
    property QtObject home: null
    property QtObject dropTarget: null
    // The device views (the devices page and its dialogs); null until they are given.
    property QtObject devices: null
    property QtObject sendPage: null
    property QtObject inbox: null
    property QtObject settings: null
    // Opens the pages other pages lead to (welcome again, diagnostics, About, licences).
    property QtObject pages: null
    // The first-start switch (showWelcome, overlayKey): the application root's body.
    property QtObject welcomeBody: app ? app.body : null
    // The welcome pages' view model while they cover the home page at first start.
    property QtObject welcome: null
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
            devices: root.devices
            sendPage: root.sendPage
            inbox: root.inbox
            settings: root.settings
            pages: root.pages
        }
    }

    // The welcome pages cover the home page until they are finished, then fade out.
    Item {
        id: welcomeOverlay
        objectName: root.welcomeBody ? root.welcomeBody.overlayKey : "welcome-completed"
        readonly property bool shown: root.welcome !== null && root.welcomeBody !== null
                                      && root.welcomeBody.showWelcome
        anchors.fill: parent
        clip: true
        Loader {
            id: welcomeLoader
            anchors.fill: parent
            active: welcomeOverlay.shown || opacity > 0
            opacity: welcomeOverlay.shown ? 1 : 0
            visible: opacity > 0
            // While it fades out, presses already reach the home page.
            enabled: welcomeOverlay.shown
            Behavior on opacity {
                NumberAnimation { duration: 500; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.42, 0.0, 0.58, 1.0, 1, 1] }
            }
            sourceComponent: WelcomePage { model: root.welcome }
        }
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

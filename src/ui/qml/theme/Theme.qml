pragma Singleton
import QtQuick

// Stand-in for the built theme: the colour roles and text styles by their names, for the
// default seed. The built theme object replaces this one file.
QtObject {
    property bool dark: false

    readonly property color primary: dark ? "#80d4db" : "#00696f"
    readonly property color onPrimary: dark ? "#00373a" : "#ffffff"
    readonly property color primaryContainer: dark ? "#004f54" : "#9cf0f7"
    readonly property color onPrimaryContainer: dark ? "#9cf0f7" : "#002022"
    readonly property color secondary: dark ? "#b1cbcd" : "#4a6365"
    readonly property color onSecondary: dark ? "#1c3436" : "#ffffff"
    readonly property color secondaryContainer: dark ? "#324b4d" : "#cce8e9"
    readonly property color onSecondaryContainer: dark ? "#cce8e9" : "#051f21"
    readonly property color error: dark ? "#ffb4ab" : "#ba1a1a"
    readonly property color onError: dark ? "#690005" : "#ffffff"
    readonly property color errorContainer: dark ? "#93000a" : "#ffdad6"
    readonly property color onErrorContainer: dark ? "#ffdad6" : "#410002"
    readonly property color surface: dark ? "#131313" : "#f9f9f9"
    readonly property color surfaceContainerLowest: dark ? "#0e0e0e" : "#ffffff"
    readonly property color surfaceContainerLow: dark ? "#1b1b1b" : "#f3f3f3"
    readonly property color surfaceContainer: dark ? "#1f1f1f" : "#eeeeee"
    readonly property color surfaceContainerHigh: dark ? "#2a2a2a" : "#e8e8e8"
    readonly property color surfaceContainerHighest: dark ? "#353535" : "#e2e2e2"
    readonly property color onSurface: dark ? "#e2e2e2" : "#1b1b1b"
    readonly property color onSurfaceVariant: dark ? "#c6c6c6" : "#474747"
    readonly property color outline: dark ? "#919191" : "#777777"
    readonly property color outlineVariant: dark ? "#474747" : "#c6c6c6"
    readonly property color shadow: "#000000"
    readonly property color scrim: "#000000"
    readonly property color inverseSurface: dark ? "#e2e2e2" : "#303030"
    readonly property color onInverseSurface: dark ? "#303030" : "#f1f1f1"
    readonly property color inversePrimary: dark ? "#00696f" : "#80d4db"

    readonly property real headlineSmall: 24
    readonly property real titleLarge: 22
    readonly property real titleMedium: 16
    readonly property real bodyLarge: 16
    readonly property real labelLarge: 14
    readonly property real labelSmall: 11
}

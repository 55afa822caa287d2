import QtQuick
import QtQuick.Controls
import Zarvelo

// A spinner in the middle of the window while a long step runs. Opened with the route
// property "dismissible": false, so neither the barrier nor Escape closes it: only the code
// that opened it does, through the navigator.
Item {
    id: dialog
    objectName: "busyDialog"
    property real insetHorizontal: 40
    property real availableHeight: 600
    property bool dismissible: false
    signal finished(var result)

    implicitWidth: 96
    implicitHeight: 96
    Rectangle {
        anchors.fill: parent
        radius: 28
        color: AppTheme.surfaceContainer
    }
    BusyIndicator {
        anchors.centerIn: parent
        running: true
    }
}

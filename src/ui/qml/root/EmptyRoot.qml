import QtQuick

// Stands in for the home page until the real one exists: the window title, centred, with
// the welcome overlay switch above it and one message bar at its foot.
Rectangle {
    id: root

    required property string title
    // The application root (theme inputs and the welcome switch); null in a bare window.
    property QtObject app: null
    property string toastText: ""
    property bool toastError: false

    function showToast() {
        toast.visible = toastText.length > 0
        toastTimer.interval = toastError ? 20000 : 4000
        toastTimer.restart()
    }

    color: "#fafafa"

    Text {
        anchors.centerIn: parent
        text: root.title
        textFormat: Text.PlainText
        font.pixelSize: 22
        color: "#1b1b1f"
    }

    // The welcome pages come in a later version; their place is kept empty and switched
    // the same way.
    Item {
        id: overlay
        objectName: root.app && root.app.body ? root.app.body.overlayKey : "welcome-completed"
        anchors.fill: parent
        clip: true
    }

    Rectangle {
        id: toast
        objectName: "toast"
        visible: false
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        height: toastLabel.implicitHeight + 24
        radius: 4
        color: root.toastError ? "#ba1a1a" : "#313033"

        Text {
            id: toastLabel
            anchors.fill: parent
            anchors.margins: 12
            text: root.toastText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "#ffffff"
        }
    }

    Timer {
        id: toastTimer
        onTriggered: toast.visible = false
    }
}

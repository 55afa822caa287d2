import QtQuick

// Stands in for the home page until the real one exists: the window title, centred.
Rectangle {
    id: root

    required property string title

    color: "#fafafa"

    Text {
        anchors.centerIn: parent
        text: root.title
        textFormat: Text.PlainText
        font.pixelSize: 22
        color: "#1b1b1f"
    }
}

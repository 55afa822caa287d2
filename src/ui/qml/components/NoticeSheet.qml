import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Zarvelo

// A sheet with a title, a message and one wide button, which gives true.
AppSheet {
    id: notice
    property string message: ""
    property string buttonLabel: ""
    subtitle: message

    Item { width: 1; height: 10 }
    Button {
        id: button
        objectName: "noticeButton"
        width: parent.width
        height: implicitHeight + 16
        highlighted: true
        Material.background: notice.errorStyle ? Theme.error : Theme.primary
        Material.foreground: notice.errorStyle ? Theme.onError : Theme.onPrimary
        font.pixelSize: Theme.bodyLarge
        text: notice.buttonLabel
        onClicked: notice.finished(true)
    }
    Item { width: 1; height: 10 }
}

import QtQuick
import QtQuick.Controls
import Zarvelo

// A sheet with a title, a message and one wide button, which gives true.
AppSheet {
    id: notice
    property string message: ""
    property string buttonLabel: ""
    subtitle: message

    Item { width: 1; height: 10 }
    FilledButton {
        id: button
        objectName: "noticeButton"
        width: parent.width
        implicitHeight: 56
        fill: notice.errorStyle ? Theme.error : (Theme.dark ? Theme.primaryContainer : Theme.primary)
        ink: notice.errorStyle ? Theme.onError : (Theme.dark ? Theme.onPrimaryContainer : Theme.onPrimary)
        fontSize: Theme.bodyLarge
        text: notice.buttonLabel
        onClicked: notice.finished(true)
    }
    Item { width: 1; height: 10 }
}

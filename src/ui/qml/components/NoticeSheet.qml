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
        fill: notice.errorStyle ? AppTheme.error : (AppTheme.dark ? AppTheme.primaryContainer : AppTheme.primary)
        ink: notice.errorStyle ? AppTheme.onError : (AppTheme.dark ? AppTheme.onPrimaryContainer : AppTheme.onPrimary)
        fontSize: AppTheme.bodyLarge.pixelSize
        text: notice.buttonLabel
        onClicked: notice.finished(true)
    }
    Item { width: 1; height: 10 }
}

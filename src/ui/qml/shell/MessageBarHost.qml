import QtQuick
import QtQuick.Controls
import Zarvelo

// The one message bar, full width at the bottom edge: the icon, a 10 px gap and the
// message, then the action or the close icon. A new notice replaces it at once.
Rectangle {
    id: bar
    objectName: "messageBar"
    property QtObject navigator: null

    visible: navigator !== null && navigator.toastVisible
    height: visible ? row.implicitHeight + 28 : 0
    color: navigator && navigator.toastError ? AppTheme.error : AppTheme.inverseSurface
    clip: true

    readonly property color foreground: navigator && navigator.toastError ? AppTheme.onError : AppTheme.onInverseSurface

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        x: 16
        width: parent.width - 24
        spacing: 10
        AppIcon {
            id: icon
            anchors.verticalCenter: parent.verticalCenter
            codePoint: bar.navigator ? bar.navigator.toastIcon : 0
            color: bar.foreground
        }
        Text {
            objectName: "messageBarText"
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - icon.width - 10 - (action.visible ? action.width + 10 : 0)
                   - (close.visible ? close.width + 10 : 0)
            text: bar.navigator ? bar.navigator.toastMessage : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: bar.foreground
        }
        Button {
            id: action
            objectName: "messageBarAction"
            anchors.verticalCenter: parent.verticalCenter
            visible: bar.navigator !== null && bar.navigator.toastActionLabel.length > 0
            flat: true
            text: bar.navigator ? bar.navigator.toastActionLabel : ""
            onClicked: bar.navigator.triggerToastAction()
        }
        ToolButton {
            id: close
            objectName: "messageBarClose"
            anchors.verticalCenter: parent.verticalCenter
            visible: bar.navigator !== null && bar.navigator.toastShowClose
            contentItem: AppIcon { codePoint: 0xE16A; color: bar.foreground; size: 20 }
            onClicked: bar.navigator.closeToast()
        }
    }
    // Swiping the bar downwards puts it away.
    DragHandler {
        target: null
        yAxis.enabled: true
        xAxis.enabled: false
        onActiveChanged: if (!active && centroid.position.y - centroid.pressPosition.y > 24)
                             bar.navigator.closeToast()
    }
}

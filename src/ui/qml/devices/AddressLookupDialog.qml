import QtQuick
import QtQuick.Controls
import Zarvelo

// An address typed by hand, "IP[:port]": asked for its device information, then paired.
// The dialog stays for another try when nobody answers.
DialogFrame {
    id: dialog
    objectName: "addressLookupDialog"
    property QtObject model: null
    title: Texts.manualAddress.title
    initialFocus: field

    Connections {
        target: dialog.model
        function onCloseRequested() { dialog.finished(undefined) }
    }

    content: Column {
        width: parent ? parent.width : 0
        spacing: 10
        Text {
            width: parent.width
            text: Texts.manualAddress.portOptional(dialog.model ? dialog.model.defaultPort : 0)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: AppTheme.bodyLarge.pixelSize
            color: AppTheme.onSurfaceVariant
        }
        TextField {
            id: field
            objectName: "addressField"
            width: parent.width
            placeholderText: Texts.manualAddress.addressHint
            enabled: dialog.model && !dialog.model.busy
            onTextChanged: if (dialog.model) dialog.model.text = text
            onAccepted: dialog.model.submit()
        }
        Row {
            objectName: "addressFailed"
            visible: dialog.model && dialog.model.failed
            spacing: 5
            AppIcon { codePoint: 0xF02A0; size: 24; color: AppTheme.error }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Texts.manualAddress.failedToConnect
                textFormat: Text.PlainText
                font.pixelSize: AppTheme.bodyLarge.pixelSize
                color: AppTheme.error
            }
        }
    }
    buttons: [
        Button { objectName: "dialogCancel"; flat: true; text: Texts.common.cancel; onClicked: dialog.finished(undefined) },
        FilledButton {
            objectName: "addressSubmit"
            text: Texts.common.submit
            enabled: dialog.model && !dialog.model.busy
            onClicked: dialog.model.submit()
        }
    ]
}

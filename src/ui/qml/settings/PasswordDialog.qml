import QtQuick
import QtQuick.Controls
import Zarvelo

// The inbox lock: on with a password other devices must give before they upload, off
// without one. With a stored password an empty field keeps it.
DialogFrame {
    id: dialog
    objectName: "passwordDialog"
    property QtObject form: null
    property bool lockEnabled: form ? form.passwordSet : false
    property bool keepStoredPassword: form ? form.passwordSet : false
    initialFocus: keepStoredPassword ? null : field
    readonly property bool canSubmit: form ? form.canSubmit(lockEnabled, field.text, keepStoredPassword) : false

    function submit() {
        if (dialog.canSubmit && form && !form.busy)
            form.submit(dialog.lockEnabled, field.text, dialog.keepStoredPassword)
    }

    Connections {
        target: dialog.form
        function onDone() { dialog.finished(undefined) }
    }

    content: Column {
        width: parent ? parent.width : 0
        spacing: 0

        DialogSwitchRow {
            objectName: "lockSwitchRow"
            label: Texts.inboxLock.lockInbox
            checked: dialog.lockEnabled
            onToggled: (value) => dialog.lockEnabled = value
        }
        TextField {
            id: field
            objectName: "passwordField"
            width: parent.width
            enabled: dialog.lockEnabled
            echoMode: TextInput.Password
            placeholderText: dialog.keepStoredPassword ? Texts.settingsPage.passwordState.masked
                                                       : Texts.inboxLock.enterPassword
            rightPadding: 44
            onAccepted: dialog.submit()
            ToolButton {
                objectName: "passwordClear"
                visible: field.text.length > 0 || dialog.keepStoredPassword
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                contentItem: AppIcon { codePoint: 0xE139; size: 20; color: AppTheme.onSurfaceVariant }
                ToolTip.visible: hovered
                ToolTip.text: Texts.common.clear
                onClicked: {
                    field.text = ""
                    dialog.keepStoredPassword = false
                    field.forceActiveFocus()
                }
            }
        }
        Item { width: 1; height: 16 }
        Text {
            width: parent.width
            text: Texts.inboxLock.lockExplanation
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: AppTheme.bodyMedium.pixelSize
            color: dialog.lockEnabled ? AppTheme.onSurfaceVariant : Qt.alpha(AppTheme.onSurface, 0.5)
        }
    }
    buttons: [
        Button {
            objectName: "dialogCancel"
            flat: true
            text: Texts.common.cancel
            onClicked: dialog.finished(undefined)
        },
        FilledButton {
            objectName: "dialogOk"
            enabled: dialog.canSubmit && !(dialog.form && dialog.form.busy)
            text: Texts.common.ok
            onClicked: dialog.submit()
        }
    ]
}

import QtQuick
import QtQuick.Controls
import Zarvelo

// The password or PIN a receiver asks for: OK or Enter gives the text exactly as typed
// (also when empty), Cancel or a tap beside the dialog gives nothing. With `numericOnly`
// only the digits 0 to 9 stay in the field, whether typed or pasted.
DialogFrame {
    id: dialog
    objectName: "passwordPrompt"
    property string message: ""
    property bool showAsError: false
    property bool numericOnly: false
    property bool passwordVisible: false

    title: Texts.inboxLock.password
    initialFocus: field

    function submitPasswordPrompt() { dialog.finished(field.text) }

    content: Column {
        width: parent ? parent.width : 0
        spacing: 0
        Item {
            width: parent.width
            height: field.implicitHeight
            TextField {
                id: field
                objectName: "passwordField"
                anchors.fill: parent
                // Room for the eye button at the field's end, on the left in right-to-left.
                rightPadding: visibilityButton.mirrored ? 0 : visibilityButton.width + 8
                leftPadding: visibilityButton.mirrored ? visibilityButton.width + 8 : 0
                echoMode: dialog.passwordVisible ? TextInput.Normal : TextInput.Password
                inputMethodHints: dialog.numericOnly
                                  ? (Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText)
                                  : (Qt.ImhSensitiveData | Qt.ImhNoPredictiveText)
                onAccepted: dialog.submitPasswordPrompt()
                onTextChanged: {
                    if (!dialog.numericOnly)
                        return
                    var digits = text.replace(/[^0-9]/g, "")
                    if (digits !== text) {
                        var keep = cursorPosition - (text.length - digits.length)
                        text = digits
                        cursorPosition = Math.max(0, Math.min(keep, digits.length))
                    }
                }
            }
            // Over the field's end, so a click on it never reaches the text.
            ToolButton {
                id: visibilityButton
                objectName: "passwordVisibility"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                focusPolicy: Qt.NoFocus
                contentItem: AppIcon {
                    codePoint: dialog.passwordVisible ? 0xE6BE : 0xE6BD
                    color: AppTheme.onSurfaceVariant
                }
                ToolTip.visible: hovered
                ToolTip.text: dialog.passwordVisible ? Texts.inboxLock.hidePassword
                                                     : Texts.inboxLock.showPassword
                onClicked: dialog.passwordVisible = !dialog.passwordVisible
            }
        }
        Item { width: 1; height: 10 }
        Text {
            objectName: "passwordMessage"
            width: parent.width
            // The start edge even when the message begins with a name in another script.
            horizontalAlignment: Text.AlignLeft
            text: dialog.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: AppTheme.bodyLarge.pixelSize
            color: dialog.showAsError ? AppTheme.error : AppTheme.onSurface
        }
    }
    buttons: [
        Button { objectName: "dialogCancel"; flat: true; text: Texts.common.cancel; onClicked: dialog.finished(undefined) },
        FilledButton { objectName: "dialogOk"; text: Texts.common.ok; onClicked: dialog.submitPasswordPrompt() }
    ]
}

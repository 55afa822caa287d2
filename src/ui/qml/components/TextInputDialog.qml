import QtQuick
import QtQuick.Controls
import Zarvelo

// One line of text: OK (or Enter) gives the text without surrounding blanks, Cancel
// gives nothing.
DialogFrame {
    id: dialog
    property string initialText: ""

    initialFocus: field

    function submit() { dialog.finished(field.text.trim()) }

    content: TextField {
        id: field
        objectName: "textInputField"
        width: parent ? parent.width : 0
        text: dialog.initialText
        onAccepted: dialog.submit()
    }
    buttons: [
        Button { objectName: "dialogCancel"; flat: true; text: Texts.common.cancel; onClicked: dialog.finished(undefined) },
        FilledButton { objectName: "dialogOk"; text: Texts.common.ok; onClicked: dialog.submit() }
    ]
}

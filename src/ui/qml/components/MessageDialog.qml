import QtQuick
import QtQuick.Controls
import Zarvelo

// Whether existing files may be overwritten: Yes gives true, No false, Cancel nothing
// (the whole operation stops). The message lists file names, one per line.
DialogFrame {
    id: dialog
    property string message: ""
    insetHorizontal: 16
    insetVertical: 32

    content: Text {
        visible: dialog.message.length > 0
        width: parent ? parent.width : 0
        text: dialog.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.bodyLarge.pixelSize
        color: AppTheme.onSurfaceVariant
    }
    buttons: [
        Button { objectName: "dialogYes"; flat: true; text: Texts.common.yes; onClicked: dialog.finished(true) },
        Button { objectName: "dialogNo"; flat: true; text: Texts.common.no; onClicked: dialog.finished(false) },
        FilledButton { objectName: "dialogCancel"; text: Texts.common.cancel; onClicked: dialog.finished(undefined) }
    ]
}

import QtQuick
import QtQuick.Controls
import Zarvelo

// Yes or no: Cancel gives false, OK gives true.
DialogFrame {
    id: dialog
    property string message: ""

    content: Text {
        width: parent ? parent.width : 0
        text: dialog.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.bodyLarge.pixelSize
        color: AppTheme.onSurfaceVariant
    }
    buttons: [
        Button { objectName: "dialogCancel"; flat: true; text: Texts.common.cancel; onClicked: dialog.finished(false) },
        FilledButton { objectName: "dialogOk"; text: Texts.common.ok; onClicked: dialog.finished(true) }
    ]
}

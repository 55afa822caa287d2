import QtQuick
import Zarvelo

// Asks whether to cancel a running transfer: true when confirmed. `session` tells whether
// the transfer still exists; once it has ended the sheet shows nothing and closes itself
// with no value, so nothing is cancelled after the fact.
AppSheet {
    id: sheet
    objectName: "cancelTransferSheet"
    property QtObject session: null
    readonly property bool sessionPresent: session !== null && session.present

    visible: sessionPresent
    onSessionPresentChanged: closeWhenGone()
    Component.onCompleted: closeWhenGone()

    function closeWhenGone() {
        if (!sessionPresent)
            Qt.callLater(function() { sheet.finished(undefined) })
    }

    Item { width: 1; height: 20 }
    Text {
        objectName: "cancelTransferText"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: Texts.cancelUpload.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.bodyLarge.pixelSize
        color: AppTheme.onSurface
    }
    Item { width: 1; height: 30 }
    FilledButton {
        objectName: "cancelTransferConfirm"
        width: parent.width
        implicitHeight: 56
        fontSize: AppTheme.bodyLarge.pixelSize
        text: Texts.cancelUpload.title
        onClicked: sheet.finished(true)
    }
    Item { width: 1; height: 10 }
}

import QtQuick
import Zarvelo

// Sums up a finished upload: what arrived, what failed, size, time and speed. Its button
// gives true: clear the files that were sent from the selection.
AppSheet {
    id: sheet
    objectName: "sendSummary"
    property string uploadedText: ""
    property string failedText: ""
    property string detailsText: ""

    Item { width: 1; height: 20 }
    Text {
        objectName: "sendSummaryUploaded"
        visible: sheet.uploadedText.length > 0
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: sheet.uploadedText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.bodyLarge.pixelSize
        color: AppTheme.onSurface
    }
    Item { width: 1; height: 10; visible: sheet.failedText.length > 0 }
    Text {
        objectName: "sendSummaryFailed"
        visible: sheet.failedText.length > 0
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: sheet.failedText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.bodyLarge.pixelSize
        color: AppTheme.error
    }
    Item { width: 1; height: 20 }
    Text {
        objectName: "sendSummaryDetails"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: sheet.detailsText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.bodyLarge.pixelSize
        color: AppTheme.onSurface
    }
    Item { width: 1; height: 30 }
    FilledButton {
        objectName: "sendSummaryClear"
        width: parent.width
        implicitHeight: 56
        fontSize: AppTheme.bodyLarge.pixelSize
        text: Texts.uploadResults.clearUploadedFiles
        onClicked: sheet.finished(true)
    }
    Item { width: 1; height: 10 }
}

import QtQuick
import Zarvelo

// A labelled value: an optional bold prefix, then the text, at the start side. The text
// may come from a peer, so both parts stay plain text.
Row {
    property string prefix: ""
    property string text: ""
    spacing: 0
    LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft

    Text {
        visible: parent.prefix.length > 0
        text: parent.prefix
        textFormat: Text.PlainText
        font.bold: true
        font.pixelSize: AppTheme.bodyLarge.pixelSize
        color: AppTheme.onSurface
    }
    Text {
        text: parent.text
        textFormat: Text.PlainText
        font.pixelSize: AppTheme.bodyLarge.pixelSize
        color: AppTheme.onSurface
    }
}

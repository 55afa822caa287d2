import QtQuick
import Zarvelo

// A labelled value: the title in bold above the value, both at the start edge.
Column {
    id: block
    property string title: ""
    property string value: ""

    topPadding: 20
    Text {
        objectName: "infoBlockTitle"
        width: block.width
        text: block.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.bodyLarge.pixelSize
        font.weight: Font.Bold
        color: AppTheme.onSurface
        horizontalAlignment: Text.AlignLeft
    }
    Text {
        objectName: "infoBlockValue"
        width: block.width
        text: block.value
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.bodyLarge.pixelSize
        color: AppTheme.onSurface
        // Follows the layout direction: the right edge in right-to-left languages.
        horizontalAlignment: Text.AlignLeft
    }
}

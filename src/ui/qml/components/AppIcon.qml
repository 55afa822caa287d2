import QtQuick
import Zarvelo

// One icon by the code point the views name it with, drawn from the shipped icon fonts.
// `glyph` can be given whole instead (Icons.tabIcon and the like).
Text {
    id: icon
    property int codePoint: 0
    property var glyph: codePoint > 0 ? Icons.icon(codePoint) : null
    property real size: 24
    property bool mirrored: false

    text: glyph ? glyph.text : ""
    textFormat: Text.PlainText
    font.family: glyph ? glyph.family : ""
    font.pixelSize: size
    color: AppTheme.onSurface
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    transform: Scale {
        origin.x: icon.width / 2
        xScale: icon.mirrored && icon.LayoutMirroring.enabled ? -1 : 1
    }
}

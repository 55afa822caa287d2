import QtQuick
import Zarvelo

// One icon by the code point the views name it with. Until the icon table lands, the code
// points in use map to the Material Icons font that the system carries.
Text {
    id: icon
    property int codePoint: 0
    property real size: 24
    property bool mirrored: false

    readonly property var stand_in: ({
        0xF128: 0xE88F, 0xF02A0: 0xF083, 0xF1274: 0xE156, 0xE3DC: 0xE5D2, 0xF02A1: 0xE002,
        0xE57F: 0xE8B8, 0xE683: 0xE429, 0xE2B8: 0xE241, 0xF7C4: 0xE9B0, 0xE047: 0xE145,
        0xF1A9E: 0xE89C, 0xE16A: 0xE5CD, 0xE09C: 0xE5E1, 0xE1BF: 0xE873
    })

    text: codePoint > 0 ? String.fromCodePoint(stand_in[codePoint] !== undefined
                                               ? stand_in[codePoint] : codePoint) : ""
    textFormat: Text.PlainText
    font.family: "Material Icons"
    font.pixelSize: size
    color: Theme.onSurface
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    transform: Scale {
        origin.x: icon.width / 2
        xScale: icon.mirrored && icon.LayoutMirroring.enabled ? -1 : 1
    }
}

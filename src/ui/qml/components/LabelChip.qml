import QtQuick
import Zarvelo

// A small rounded label of one line.
Rectangle {
    id: chip
    property alias text: label.text
    property color textColor: AppTheme.onSurface
    property real fontSize: 14
    radius: 5
    implicitWidth: label.implicitWidth + 10
    implicitHeight: label.implicitHeight
    Text {
        id: label
        x: 5
        width: Math.max(0, chip.width - 10)
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: chip.fontSize
        color: chip.textColor
    }
}

import QtQuick
import Zarvelo

// A square that names the file's extension; stands in front of a file whose picture is
// not shown.
Rectangle {
    id: badge
    property string fileName: ""
    readonly property string extension: {
        const dot = fileName.lastIndexOf(".")
        return dot > 0 ? fileName.substring(dot + 1).toUpperCase().substring(0, 4) : ""
    }
    radius: 8
    color: AppTheme.secondaryContainer
    Text {
        anchors.centerIn: parent
        text: badge.extension
        textFormat: Text.PlainText
        font.pixelSize: Math.max(10, badge.height / 4)
        font.weight: Font.Bold
        color: AppTheme.onSecondaryContainer
    }
}

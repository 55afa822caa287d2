import QtQuick
import Zarvelo

// Shown over the page area while files are dragged over the window.
Rectangle {
    objectName: "dropOverlay"
    color: AppTheme.surface
    Column {
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 30
        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            codePoint: 0xF1A9E
            size: 128
            color: AppTheme.primary
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Texts.sendPage.dropFiles
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: AppTheme.titleLarge.pixelSize
            color: AppTheme.onSurface
        }
    }
}

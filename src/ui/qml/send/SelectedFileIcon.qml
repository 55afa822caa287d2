import QtQuick
import Zarvelo

// A file's small picture in the selection: its kind as an icon.
Rectangle {
    id: thumb
    property int fileType: 6
    property real size: 32
    width: size; height: size
    radius: 6
    color: AppTheme.surfaceContainerHigh
    AppIcon {
        anchors.centerIn: parent
        size: thumb.size * 0.7
        codePoint: thumb.fileType === 0 ? 0xE332 : 0xE1BF
        color: AppTheme.onSurfaceVariant
    }
}

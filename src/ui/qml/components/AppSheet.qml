import QtQuick
import QtQuick.Controls
import Zarvelo

// The bottom sheet panel: at most 440 px wide, top corners rounded, a centred header when
// there is a title or subtitle, then the content. A tap beside the panel (on the host's
// barrier) closes it with nothing; taps on the panel stay on it.
Rectangle {
    id: sheet
    objectName: "sheetPanel"
    property string title: ""
    property string subtitle: ""
    property bool errorStyle: false
    property real contentPadding: 16
    property real availableHeight: 800
    default property alias content: contentColumn.data
    readonly property bool hasHeader: title.length > 0 || subtitle.length > 0
    signal finished(var result)

    implicitHeight: Math.min(body.implicitHeight, availableHeight)
    color: errorStyle ? AppTheme.errorContainer : AppTheme.surfaceContainerLow
    radius: 24
    // Only the top corners are round: a square strip covers the bottom ones.
    Rectangle {
        anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
        height: parent.radius
        color: parent.color
    }
    MouseArea { anchors.fill: parent }

    Flickable {
        anchors.fill: parent
        contentHeight: body.implicitHeight
        clip: true
        Column {
            id: body
            width: parent.width
            topPadding: sheet.hasHeader ? 24 : 0
            Text {
                objectName: "sheetTitle"
                visible: sheet.title.length > 0
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: sheet.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: AppTheme.headlineSmall.pixelSize
                font.bold: true
                color: sheet.errorStyle ? AppTheme.onErrorContainer : AppTheme.onSurface
            }
            Text {
                objectName: "sheetSubtitle"
                visible: sheet.subtitle.length > 0
                width: parent.width - 32
                x: 16
                topPadding: 8
                horizontalAlignment: Text.AlignHCenter
                text: sheet.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: AppTheme.bodyLarge.pixelSize
                color: sheet.errorStyle ? AppTheme.onErrorContainer : AppTheme.onSurfaceVariant
            }
            Column {
                id: contentColumn
                x: sheet.contentPadding
                width: parent.width - 2 * sheet.contentPadding
                topPadding: sheet.hasHeader ? 16 : sheet.contentPadding
                bottomPadding: sheet.contentPadding
            }
        }
    }
}

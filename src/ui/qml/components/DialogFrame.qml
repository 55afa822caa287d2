import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zarvelo

// A centred dialog: a title, optional content, the buttons in a row at the bottom. Title
// and content are at most 372 px wide; the content scrolls when the window is too low.
// Every dialog closes through `finished`, with undefined for "no result".
Rectangle {
    id: frame
    property string title: ""
    property alias content: contentHolder.data
    property alias buttons: buttonRow.data
    property real insetHorizontal: 40
    property real insetVertical: 24
    // The field that has the keyboard focus when the dialog opens; the host gives it.
    property Item initialFocus: null
    // The room the host gives the dialog.
    property real availableHeight: 600
    signal finished(var result)

    implicitWidth: 372 + 48
    implicitHeight: Math.min(layout.implicitHeight + 48, availableHeight - 2 * insetVertical)
    radius: 28
    color: AppTheme.surfaceContainer

    ColumnLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        Text {
            objectName: "dialogTitle"
            visible: frame.title !== ""
            Layout.fillWidth: true
            Layout.maximumWidth: 372
            text: frame.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: AppTheme.headlineSmall.pixelSize
            color: AppTheme.onSurface
        }
        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.maximumWidth: 372
            Layout.preferredHeight: contentHolder.childrenRect.height
            visible: contentHolder.children.length > 0
            contentHeight: contentHolder.childrenRect.height
            clip: true
            Item { id: contentHolder; width: parent.width; height: childrenRect.height }
        }
        RowLayout {
            id: buttonRow
            Layout.alignment: Qt.AlignRight
            spacing: 8
        }
    }
}

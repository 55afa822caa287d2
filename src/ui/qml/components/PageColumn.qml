import QtQuick
import QtQuick.Controls

// A tab's scrolling content: a column at most 540 px wide, centred, 16 px from each edge.
Flickable {
    id: flick
    default property alias children: column.data
    contentHeight: Math.max(height, column.implicitHeight + 32)
    boundsBehavior: Flickable.DragAndOvershootBounds
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: column
        width: Math.min(540, flick.width - 32)
        x: (flick.width - width) / 2
        y: 16
        spacing: 0
    }
}

import QtQuick
import Zarvelo

// An outlined card with a title over rows that use its full width.
Item {
    id: card
    property string title: ""
    default property alias rows: rowColumn.data

    implicitHeight: frame.implicitHeight + 8
    implicitWidth: frame.implicitWidth

    Rectangle {
        id: frame
        width: parent.width
        implicitHeight: column.implicitHeight + 32
        radius: 16
        color: AppTheme.surface
        border.width: 1
        border.color: Qt.alpha(AppTheme.primary, AppTheme.dark ? 0.3 : 0.4)

        Column {
            id: column
            y: 16
            width: parent.width
            spacing: 10
            Text {
                x: 16
                width: parent.width - 32
                text: card.title
                textFormat: Text.PlainText
                font.pixelSize: AppTheme.titleMedium.pixelSize
                font.weight: Font.Medium
                color: AppTheme.onSurface
            }
            Column { id: rowColumn; width: parent.width }
        }
    }
}

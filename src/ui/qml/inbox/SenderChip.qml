import QtQuick
import QtQuick.Controls
import Zarvelo

// One chip of the sender filter: an optional device-type icon, the label and the unread
// badge; tinted while it is the active filter.
AbstractButton {
    id: chip
    property string label: ""
    property int deviceType: -1
    property int unread: 0
    property bool selected: false

    implicitHeight: 32
    implicitWidth: row.implicitWidth + 24
    hoverEnabled: true

    background: Rectangle {
        radius: 8
        color: chip.selected ? AppTheme.secondaryContainer
                             : (chip.hovered ? Qt.alpha(AppTheme.onSurface, 0.08) : "transparent")
        border.width: chip.selected ? 0 : 1
        border.color: AppTheme.outlineVariant
    }
    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            AppIcon {
                visible: chip.deviceType >= 0
                glyph: chip.deviceType >= 0 ? Icons.deviceTypeIcon(chip.deviceType) : null
                size: 20
                anchors.verticalCenter: parent.verticalCenter
                color: chip.selected ? AppTheme.onSecondaryContainer : AppTheme.onSurfaceVariant
            }
            Text {
                text: chip.label
                textFormat: Text.PlainText
                font.pixelSize: AppTheme.labelLarge.pixelSize
                font.weight: Font.Medium
                color: chip.selected ? AppTheme.onSecondaryContainer : AppTheme.onSurfaceVariant
                anchors.verticalCenter: parent.verticalCenter
            }
            Rectangle {
                objectName: "chipBadge"
                visible: badgeText.text.length > 0
                radius: height / 2
                color: AppTheme.error
                height: badgeText.implicitHeight + 2
                width: Math.max(height, badgeText.implicitWidth + 8)
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: LayoutRules.badgeLabel(chip.unread)
                    textFormat: Text.PlainText
                    color: AppTheme.onError
                    font.pixelSize: AppTheme.labelSmall.pixelSize
                    font.weight: Font.Medium
                }
            }
        }
    }
}

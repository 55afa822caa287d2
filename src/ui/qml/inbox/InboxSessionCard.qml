import QtQuick
import QtQuick.Controls
import Zarvelo

// The card of the receive session that is running: the sender, the file on its way and
// the progress. A tap opens the question whether to cancel it.
AbstractButton {
    id: card
    objectName: "inboxSessionCard"
    property QtObject inbox: null
    implicitHeight: 88
    hoverEnabled: true

    background: Rectangle {
        radius: 12
        color: card.hovered ? AppTheme.surfaceContainerHigh : AppTheme.surfaceContainer
    }
    contentItem: Item {
        AppIcon {
            id: typeIcon
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            glyph: Icons.deviceTypeIcon(card.inbox ? Math.max(0, card.inbox.sessionDeviceType) : 5)
            size: 32
            color: AppTheme.primary
        }
        Column {
            anchors.left: typeIcon.right
            anchors.leftMargin: 16
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Text {
                objectName: "sessionName"
                width: parent.width
                text: card.inbox ? card.inbox.sessionName : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: AppTheme.titleMedium.pixelSize
                color: AppTheme.onSurface
            }
            Text {
                width: parent.width
                text: card.inbox ? (card.inbox.sessionFileName.length > 0
                                    ? card.inbox.sessionFileName + " \u2022 " + card.inbox.sessionStatusText
                                    : card.inbox.sessionStatusText) : ""
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.pixelSize: AppTheme.bodySmall.pixelSize
                color: AppTheme.onSurfaceVariant
            }
            ProgressBar {
                width: parent.width
                value: card.inbox ? card.inbox.sessionProgress : 0
            }
        }
    }
    onClicked: inbox.openSessionCancel()
}

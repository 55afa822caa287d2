import QtQuick
import QtQuick.Controls
import Zarvelo

// The header of the inbox: the "All"/"Empty" chip, one chip per sender, then mark-read,
// the password lock and "Select". A mouse wheel over the row scrolls it sideways and the
// page stays where it was.
Flickable {
    id: header
    objectName: "inboxHeader"
    property QtObject inbox: null

    height: 48
    contentWidth: row.width
    contentHeight: height
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    // Right-to-left, the row begins at its right end: show that end first.
    onContentWidthChanged: if (LayoutMirroring.enabled) contentX = Math.max(0, contentWidth - width)

    WheelHandler {
        acceptedDevices: PointerDevice.Mouse
        enabled: header.contentWidth > header.width
        // The row claims the turn, so the page never sees it: that is the page's position
        // moved back by the same delta, without the page jumping first.
        onWheel: (event) => {
            header.contentX = Math.max(0, Math.min(header.contentWidth - header.width,
                                                   header.contentX - event.angleDelta.y))
            event.accepted = true
        }
    }

    Row {
        id: row
        height: header.height
        spacing: 8
        padding: 0

        SenderChip {
            objectName: "chipAll"
            visible: header.inbox && header.inbox.showAllChip
            anchors.verticalCenter: parent.verticalCenter
            label: header.inbox ? header.inbox.allChipLabel : ""
            unread: header.inbox ? header.inbox.totalUnread : 0
            selected: header.inbox && header.inbox.senderIndex === -1
            onClicked: header.inbox.selectSender(-1)
        }
        Repeater {
            model: header.inbox ? header.inbox.chips : []
            delegate: SenderChip {
                required property var modelData
                required property int index
                objectName: "senderChip_" + index
                anchors.verticalCenter: parent.verticalCenter
                label: modelData.label
                deviceType: modelData.deviceType
                unread: modelData.unread
                selected: modelData.selected
                onClicked: header.inbox.selectSender(index)
            }
        }
        Rectangle {
            width: 1; height: 24
            anchors.verticalCenter: parent.verticalCenter
            color: AppTheme.outlineVariant
        }
        ToolButton {
            objectName: "markAllReadButton"
            anchors.verticalCenter: parent.verticalCenter
            enabled: header.inbox && header.inbox.markReadEnabled
            contentItem: AppIcon {
                codePoint: 0xE15B
                color: parent.enabled ? AppTheme.onSurfaceVariant : Qt.alpha(AppTheme.onSurface, 0.38)
            }
            ToolTip.visible: hovered
            ToolTip.text: Texts.inboxPage.markAllAsRead
            onClicked: header.inbox.markAllRead()
        }
        ToolButton {
            objectName: "inboxLockButton"
            anchors.verticalCenter: parent.verticalCenter
            contentItem: AppIcon {
                codePoint: header.inbox && header.inbox.passwordSet ? 0xF033E : 0xF1671
                color: AppTheme.onSurfaceVariant
            }
            ToolTip.visible: hovered
            ToolTip.text: header.inbox && header.inbox.passwordSet ? Texts.inboxPage.passwordLocked
                                                                   : Texts.inboxPage.passwordUnlocked
            onClicked: header.inbox.openPasswordDialog()
        }
        Button {
            objectName: "selectButton"
            flat: true
            anchors.verticalCenter: parent.verticalCenter
            readonly property bool shown: header.inbox !== null && !header.inbox.selecting
                                          && header.inbox.visibleCount > 0
            enabled: shown
            opacity: shown ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 350 } }
            text: Texts.selection.select
            onClicked: header.inbox.enterSelection("")
        }
    }
}

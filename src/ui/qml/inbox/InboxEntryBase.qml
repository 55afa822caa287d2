import QtQuick
import QtQuick.Controls
import Zarvelo

// What a row and a tile share: tap, long press, right-click menu and dragging the files
// out to other programs (copy only; the item is faded while it is dragged).
Item {
    id: base
    property QtObject inbox: null
    property int entryIndex: -1
    property bool isSelected: false
    property bool isUnread: false
    property string versionId: ""
    property var path: undefined
    property string typeName: "other"
    property bool filePreviews: true
    // A tile's card takes its own taps.
    property bool ownTaps: true
    readonly property bool selecting: inbox !== null && inbox.selecting
    property bool dragging: false

    opacity: dragging ? 0.5 : 1.0
    Behavior on opacity { NumberAnimation { duration: 250 } }

    function openMenu(anchorItem) {
        menu.parent = anchorItem
        menu.y = anchorItem.height
        menu.open()
    }

    Drag.dragType: Drag.Automatic
    Drag.supportedActions: Qt.CopyAction
    Drag.proposedAction: Qt.CopyAction

    TapHandler {
        enabled: base.ownTaps
        acceptedButtons: Qt.LeftButton
        onTapped: base.inbox.onEntryTap(base.entryIndex)
        onLongPressed: base.inbox.onEntryLongPress(base.entryIndex)
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: if (!base.selecting) base.openMenu(base)
    }
    DragHandler {
        id: dragHandler
        target: null
        onActiveChanged: {
            if (active) {
                const urls = base.inbox.beginDrag(base.entryIndex)
                base.Drag.mimeData = { "text/uri-list": urls.map(u => u.toString()).join("\r\n") }
                base.dragging = true
                base.Drag.active = true
            } else {
                base.Drag.active = false
                base.dragging = false
            }
        }
    }

    Menu {
        id: menu
        objectName: "entryMenu"
        MenuItem {
            objectName: "entryMenuSave"
            text: Texts.selection.save
            icon.source: ""
            onTriggered: base.inbox.saveEntry(base.entryIndex)
        }
        MenuItem {
            objectName: "entryMenuShare"
            text: Texts.selection.share
            onTriggered: base.inbox.shareEntry(base.entryIndex)
        }
        MenuSeparator {}
        MenuItem {
            id: deleteItem
            objectName: "entryMenuDelete"
            text: Texts.selection.delete
            contentItem: Text {
                text: deleteItem.text
                textFormat: Text.PlainText
                color: AppTheme.error
                font.pixelSize: AppTheme.bodyLarge.pixelSize
                verticalAlignment: Text.AlignVCenter
            }
            onTriggered: base.inbox.deleteEntry(base.entryIndex)
        }
    }
}

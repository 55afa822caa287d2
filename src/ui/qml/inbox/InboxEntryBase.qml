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

    // An entry of the item menu: its icon, then its text, both in `tint`.
    component EntryMenuItem: MenuItem {
        id: entryItem
        property int codePoint: 0
        property color tint: AppTheme.onSurface
        contentItem: Row {
            spacing: 12
            AppIcon {
                objectName: entryItem.objectName + "Icon"
                anchors.verticalCenter: parent.verticalCenter
                codePoint: entryItem.codePoint
                color: entryItem.tint
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: entryItem.text
                textFormat: Text.PlainText
                color: entryItem.tint
                font.pixelSize: AppTheme.bodyLarge.pixelSize
            }
        }
    }

    Menu {
        id: menu
        objectName: "entryMenu"
        // The style's own background is drawn through a shader effect, which the software
        // renderer cannot draw: without one of ours the entries would float over the list.
        background: Rectangle {
            implicitWidth: 200
            radius: 4
            color: AppTheme.surfaceContainer
            border.color: Qt.alpha(AppTheme.outlineVariant, 0.6)
        }
        EntryMenuItem {
            objectName: "entryMenuSave"
            text: Texts.selection.save
            codePoint: 0xE551
            onTriggered: base.inbox.saveEntry(base.entryIndex)
        }
        EntryMenuItem {
            objectName: "entryMenuShare"
            text: Texts.selection.share
            codePoint: 0xE593
            onTriggered: base.inbox.shareEntry(base.entryIndex)
        }
        MenuSeparator {}
        EntryMenuItem {
            objectName: "entryMenuDelete"
            text: Texts.selection.delete
            codePoint: 0xF0A7A
            tint: AppTheme.error
            onTriggered: base.inbox.deleteEntry(base.entryIndex)
        }
    }
}

import QtQuick
import QtQuick.Controls
import Zarvelo

// The inbox tab: the sender chips, the running session's card and every received file,
// newest first, as a list or a grid, with the selection bar over them.
Item {
    id: page
    objectName: "inboxPage"
    property QtObject inbox: null
    property bool gridView: false

    readonly property bool wide: Window.window ? Window.window.width >= 700 : width >= 700
    readonly property bool roomy: wide || width >= 500
    readonly property real columnWidth: Math.min(width - 32, 500)
    readonly property real columnX: (width - columnWidth) / 2
    readonly property bool empty: inbox === null || inbox.visibleCount === 0
    readonly property int columns: inbox ? inbox.gridColumns(width) : 2
    readonly property real tileSize: (width - 2 * 10) / columns

    Component {
        id: headerComponent
        Column {
            width: page.width
            spacing: 8
            topPadding: 8
            // A card sliding in above the list must not push the header off the top.
            onHeightChanged: {
                const view = page.gridView ? grid : list
                if (view.keepTop)
                    view.contentY = view.originY
            }
            InboxHeader {
                inbox: page.inbox
                x: page.roomy && !page.gridView ? page.columnX : 16
                width: page.roomy && !page.gridView ? page.columnWidth : page.width - 32
            }
            Item {
                id: cardSlot
                x: page.roomy ? page.columnX : 16
                width: page.roomy ? page.columnWidth : page.width - 32
                height: page.inbox && page.inbox.hasSession ? card.implicitHeight + 8 : 0
                clip: true
                Behavior on height { NumberAnimation { duration: 500; easing.type: Easing.InOutQuad } }
                DeviceCard {
                    id: card
                    objectName: "inboxSessionCard"
                    width: parent.width
                    visible: page.inbox && page.inbox.hasSession
                    deviceType: page.inbox ? Math.max(0, page.inbox.sessionDeviceType) : 5
                    displayName: page.inbox ? page.inbox.sessionName : ""
                    paired: true
                    tappable: true
                    summary: page.inbox && page.inbox.hasSession ? page.inbox.sessionSummary : null
                    onTapped: page.inbox.openSessionCancel()
                }
            }
            Column {
                objectName: "inboxEmptyState"
                visible: page.empty
                width: page.width
                topPadding: Math.max(0, (page.height - 250) / 2 - 56)
                spacing: 10
                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    codePoint: 0xF0966
                    size: 128
                    color: AppTheme.onSurfaceVariant
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: Texts.inboxPage.emptyHint
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.bodyLarge.pixelSize
                    color: AppTheme.onSurfaceVariant
                }
            }
        }
    }
    Component {
        id: footerComponent
        // Room for the selection bar, or for the floating button beside the last entry.
        Item { width: page.width; height: LayoutRules.floatingButtonRoom }
    }

    ListView {
        id: list
        objectName: "inboxList"
        visible: !page.gridView
        anchors.fill: parent
        clip: true
        model: page.gridView ? null : (page.inbox ? page.inbox.entries : null)
        header: headerComponent
        footer: footerComponent
        property bool keepTop: true
        onMovementEnded: keepTop = contentY <= originY + 2
        ScrollBar.vertical: ScrollBar {}
        delegate: InboxEntryRow {
            required property int index
            required property string entryId
            required property string fileName
            required property string subtitle
            required property url fileUrl
            required property bool unread
            required property bool selected
            required property var filePath
            required property string fileType
            x: page.roomy ? page.columnX : 0
            width: page.roomy ? page.columnWidth : page.width
            height: implicitHeight
            inbox: page.inbox
            roomy: page.roomy
            entryIndex: index
            name: fileName
            subtitleText: subtitle
            isUnread: unread
            isSelected: selected
            versionId: entryId
            path: filePath
            typeName: fileType
            filePreviews: page.inbox ? page.inbox.filePreviews : true
        }
    }

    GridView {
        id: grid
        objectName: "inboxGrid"
        visible: page.gridView
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        clip: true
        cellWidth: page.tileSize
        cellHeight: page.tileSize
        model: page.gridView ? (page.inbox ? page.inbox.entries : null) : null
        header: Item {
            width: grid.width
            height: gridHeader.height
            Loader { id: gridHeader; x: -10; sourceComponent: headerComponent }
        }
        footer: footerComponent
        property bool keepTop: true
        onMovementEnded: keepTop = contentY <= originY + 2
        ScrollBar.vertical: ScrollBar {}
        delegate: InboxEntryTile {
            required property int index
            required property string entryId
            required property string fileName
            required property string sizeText
            required property url fileUrl
            required property bool unread
            required property bool selected
            required property var filePath
            required property string fileType
            width: grid.cellWidth
            height: grid.cellHeight
            inbox: page.inbox
            entryIndex: index
            name: fileName
            sizeLabel: sizeText
            isUnread: unread
            isSelected: selected
            versionId: entryId
            path: filePath
            typeName: fileType
            filePreviews: page.inbox ? page.inbox.filePreviews : true
        }
    }

    InboxSelectionBar {
        inbox: page.inbox
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(page.width - 32, 500)
    }
}

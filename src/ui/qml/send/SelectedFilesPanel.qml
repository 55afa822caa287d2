import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zarvelo

// The send selection at the top of the send page: an add card while empty; with files a
// header that expands it, a strip of thumbnails (collapsed) or a grid or list in pages
// (expanded), and the add and clear buttons. The file model lists only the files shown
// (the shown tiles or rows, or the strip's thumbnails), so a selection of thousands builds
// and decodes no more than fits.
Item {
    id: panel
    objectName: "selectedFilesPanel"
    property QtObject model: null
    property bool expanded: false
    property int pages: 1
    signal expandedToggled(bool expanded)
    signal showMore()

    readonly property int fileCount: model ? model.files.count : 0
    readonly property bool gridMode: model ? model.uploadGridView : true
    readonly property var grid: model && fileCount >= 0 ? model.grid(gridBody.width, pages) : ({ perRow: 1, tileSize: 0, shown: 0 })
    readonly property int listShown: model && fileCount >= 0 ? model.listShown(pages) : 0
    readonly property int shownCount: gridMode ? grid.shown : listShown
    readonly property int remaining: Math.max(0, fileCount - shownCount)

    Binding {
        target: panel.model ? panel.model.files : null
        property: "limit"
        value: panel.expanded ? panel.shownCount : stripSlot.strip.shown
    }

    function add() {
        if (fileCount === 0 && expanded)
            panel.expandedToggled(false)
        if (model) model.addFiles()
    }
    function clear() {
        if (model) model.clearFiles()
        if (expanded) panel.expandedToggled(false)
    }

    implicitHeight: card.height + 8 + 12

    Rectangle {
        id: card
        x: 16; y: 8
        width: panel.width - 32
        height: panel.fileCount === 0 ? collapsedShape.implicitHeight : filled.implicitHeight
        radius: 16
        // Read through surface so the tint follows a change of theme.
        color: panel.fileCount === 0 ? (AppTheme.surface, AppTheme.tintedSurface(5)) : AppTheme.surfaceContainerLow
        border.width: 2
        border.color: Qt.alpha(AppTheme.primary, panel.fileCount === 0 ? 0.25 : 0.15)
        clip: true
        Behavior on height { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }

        // Empty: one tap target; an invisible collapsed panel gives it its height.
        Item {
            id: collapsedShape
            visible: panel.fileCount === 0
            anchors.left: parent.left
            anchors.right: parent.right
            implicitHeight: 48 + 8 + 48
            ItemDelegate {
                objectName: "selectionAddCard"
                anchors.fill: parent
                background: Item {}
                contentItem: Item {
                    Row {
                        anchors.centerIn: parent
                        spacing: 4
                        AppIcon { codePoint: 0xE047; size: 28; color: AppTheme.primary }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: Texts.common.add
                            textFormat: Text.PlainText
                            color: AppTheme.primary
                            font.pixelSize: 16
                        }
                    }
                }
                onClicked: panel.add()
            }
        }

        Column {
            id: filled
            visible: panel.fileCount > 0
            width: parent.width

            // Header: toggles expanded.
            ItemDelegate {
                objectName: "selectionHeader"
                width: parent.width
                height: 48
                background: Item {}
                onClicked: panel.expandedToggled(!panel.expanded)
                contentItem: RowLayout {
                    spacing: 4
                    AppIcon {
                        codePoint: 0xE09C
                        rotation: panel.expanded ? -90 : 90
                        Behavior on rotation { NumberAnimation { duration: 200 } }
                        ToolTip.visible: headerHover.hovered
                        ToolTip.text: panel.expanded ? Texts.sendPage.showLess : Texts.sendPage.showMore
                        HoverHandler { id: headerHover }
                    }
                    Text {
                        objectName: "selectionSummary"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: panel.model ? panel.model.filesSummary : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: AppTheme.onSurface
                        font.pixelSize: 16
                        font.weight: Font.Medium
                    }
                    Item {
                        Layout.preferredWidth: 48
                        Layout.preferredHeight: 48
                        ToolButton {
                            objectName: "selectionLayoutButton"
                            anchors.fill: parent
                            opacity: panel.expanded ? 1 : 0
                            visible: opacity > 0
                            Behavior on opacity { NumberAnimation { duration: 350 } }
                            contentItem: AppIcon { codePoint: panel.gridMode ? 0xE2B8 : 0xF7C4 }
                            ToolTip.visible: hovered
                            ToolTip.text: panel.gridMode ? Texts.inboxPage.inboxLayout.listView
                                                         : Texts.inboxPage.inboxLayout.gridView
                            onClicked: panel.model.setUploadGridView(!panel.gridMode)
                        }
                    }
                }
            }

            // Body: the grid or the list of the shown files.
            Item {
                id: body
                width: parent.width
                height: panel.expanded ? (panel.gridMode ? gridBody.height : listBody.height) : 0
                // Clipped rather than hidden: the rows decide its height, and a hidden box
                // would hide them and so never grow.
                clip: true
                Behavior on height { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }

                Flow {
                    id: gridBody
                    objectName: "selectionGrid"
                    visible: panel.gridMode
                    x: 8; y: 8
                    width: parent.width - 16
                    height: panel.gridMode ? implicitHeight + 8 : 0
                    Repeater {
                        model: panel.expanded && panel.gridMode ? panel.model.files : null
                        delegate: Item {
                            id: cell
                            required property int index
                            required property string name
                            required property string sizeText
                            required property string fileTypeName
                            required property string path
                            objectName: "selectionTile_" + index
                            width: panel.grid.tileSize
                            height: panel.grid.tileSize
                            FileGridCard {
                                objectName: "selectionCard_" + cell.index
                                anchors.fill: parent
                                tile.name: cell.name
                                tile.path: cell.path
                                tile.fileType: cell.fileTypeName
                                tile.sizeText: cell.sizeText
                                tile.filePreviews: panel.model.filePreviews
                                onTapped: panel.model.openFile(cell.index)
                            }
                            RoundButton {
                                objectName: "selectionRemove_" + index
                                width: 24; height: 24
                                padding: 0
                                anchors.right: parent.right
                                anchors.top: parent.top
                                background: Rectangle { radius: 12; color: AppTheme.surfaceContainerHighest }
                                contentItem: AppIcon { codePoint: 0xE139; size: 24 }
                                ToolTip.visible: hovered
                                ToolTip.text: Texts.common.delete
                                onClicked: panel.model.removeFile(index)
                            }
                        }
                    }
                }

                Column {
                    id: listBody
                    objectName: "selectionList"
                    visible: !panel.gridMode
                    width: parent.width
                    Repeater {
                        model: panel.expanded && !panel.gridMode ? panel.model.files : null
                        delegate: ItemDelegate {
                            id: row
                            required property int index
                            required property string name
                            required property int fileType
                            required property string subtitle
                            required property string fileTypeName
                            required property string path
                            objectName: "selectionRow_" + index
                            width: listBody.width
                            height: 73
                            leftPadding: 16
                            rightPadding: 4
                            onClicked: panel.model.openFile(index)
                            contentItem: RowLayout {
                                spacing: 16
                                FileThumbnail {
                                    path: row.path
                                    fileType: row.fileTypeName
                                    filePreviews: panel.model.filePreviews
                                    size: 40
                                }
                                Column {
                                    Layout.fillWidth: true
                                    Text {
                                        width: parent.width
                                        text: name
                                        textFormat: Text.PlainText
                                        wrapMode: Text.WrapAnywhere
                                        maximumLineCount: 2
                                        elide: Text.ElideRight
                                        color: AppTheme.onSurface
                                        font.pixelSize: 16
                                    }
                                    Text {
                                        width: parent.width
                                        text: subtitle
                                        textFormat: Text.PlainText
                                        maximumLineCount: 2
                                        elide: Text.ElideRight
                                        color: AppTheme.onSurfaceVariant
                                        font.pixelSize: 14
                                    }
                                }
                                ToolButton {
                                    objectName: "selectionRowRemove_" + index
                                    contentItem: AppIcon { codePoint: 0xE168 }
                                    ToolTip.visible: hovered
                                    ToolTip.text: Texts.common.delete
                                    onClicked: panel.model.removeFile(index)
                                }
                            }
                        }
                    }
                }
            }

            // Footer: strip or more link, then add and clear.
            Item {
                width: parent.width
                height: 48 + 4 + 8
                MouseArea {
                    anchors.fill: parent
                    enabled: !panel.expanded
                    onClicked: panel.expandedToggled(true)
                }
                RowLayout {
                    x: 16
                    y: 4
                    width: parent.width - 16 - 8
                    height: 48
                    spacing: 0
                    Item {
                        id: stripSlot
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        readonly property var strip: panel.model && panel.fileCount >= 0 ? panel.model.collapsedStrip(width) : ({ shown: 0, marker: false, more: 0, moreText: "" })
                        Row {
                            objectName: "selectionStrip"
                            visible: !panel.expanded
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            Repeater {
                                model: panel.expanded || !panel.model ? null : panel.model.files
                                delegate: FileThumbnail {
                                    required property int index
                                    required property string name
                                    required property string fileTypeName
                                    required path
                                    objectName: "selectionStripItem_" + index
                                    fileType: fileTypeName
                                    filePreviews: panel.model.filePreviews
                                    size: 32
                                    ToolTip.visible: stripItemHover.hovered
                                    ToolTip.text: name
                                    HoverHandler { id: stripItemHover }
                                }
                            }
                            Rectangle {
                                objectName: "selectionStripMore"
                                visible: stripSlot.strip.marker
                                width: 32; height: 32; radius: 6
                                color: AppTheme.surfaceContainerHigh
                                AppIcon { anchors.centerIn: parent; codePoint: 0xE402; size: 24 }
                                ToolTip.visible: moreHover.hovered
                                ToolTip.text: stripSlot.strip.moreText
                                HoverHandler { id: moreHover }
                            }
                        }
                        Text {
                            objectName: "selectionMoreLink"
                            visible: panel.expanded && panel.remaining > 0
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width
                            text: Texts.sendPage.moreDevices(panel.remaining)
                            textFormat: Text.PlainText
                            font.bold: true
                            font.pixelSize: 14
                            color: AppTheme.primary
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: panel.showMore()
                            }
                        }
                    }
                    Button {
                        objectName: "selectionAddButton"
                        flat: true
                        leftPadding: 8
                        rightPadding: 12
                        icon.width: 0
                        contentItem: Row {
                            spacing: 6
                            AppIcon { codePoint: 0xE047; size: 20; color: AppTheme.primary }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: Texts.common.add
                                textFormat: Text.PlainText
                                color: AppTheme.primary
                                font.pixelSize: 14
                                font.weight: Font.Medium
                            }
                        }
                        onClicked: panel.add()
                    }
                    Button {
                        objectName: "selectionClearButton"
                        flat: true
                        contentItem: Row {
                            spacing: 6
                            AppIcon { codePoint: 0xE168; size: 20; color: AppTheme.error }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: Texts.common.clear
                                textFormat: Text.PlainText
                                color: AppTheme.error
                                font.pixelSize: 14
                                font.weight: Font.Medium
                            }
                        }
                        onClicked: panel.clear()
                    }
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import Zarvelo

// The devices tab: this device's card over the favourites in the user's order. Rows are
// reordered by their handle; the page reports the drop slot and the model works out where
// the row lands.
Item {
    id: page
    objectName: "devicesPage"
    property QtObject model: null
    // A window at least 700 wide.
    property bool wide: true
    readonly property var column: LayoutRules.contentColumn(width, 0, 0)
    readonly property bool roomy: wide || column.width >= 500
    readonly property int rowHeight: 72
    readonly property int count: model ? model.favorites.count : 0

    PageBackground { anchors.fill: parent }

    ListView {
        id: list
        objectName: "favoritesList"
        // The centred content column when roomy, the full width otherwise.
        width: page.roomy ? Math.min(500, page.width - 32) : page.width
        x: (page.width - width) / 2
        height: page.height
        topMargin: page.wide ? 16 : page.roomy ? 8 : 0
        // The floating button must not cover the last favourite's buttons.
        bottomMargin: topMargin + LayoutRules.floatingButtonRoom
        model: page.model ? page.model.favorites : null
        boundsBehavior: Flickable.DragAndOvershootBounds
        interactive: !dragging
        property bool dragging: false
        ScrollBar.vertical: ScrollBar {}

        header: Item {
            width: list.width
            height: headerCard.implicitHeight
            ThisDeviceCard {
                id: headerCard
                width: parent.width
                roomy: page.roomy
                alias: page.model ? page.model.thisDeviceAlias : ""
                onRenameRequested: page.model.renameThisDevice()
            }
        }

        footer: Item {
            width: list.width
            height: page.count === 0 ? Math.max(60, list.height - (list.headerItem ? list.headerItem.height : 0)) : 0
            Text {
                objectName: "noPairedDevices"
                visible: page.count === 0
                anchors.horizontalCenter: parent.horizontalCenter
                y: 8
                text: Texts.devicesPage.noPairedDevices
                textFormat: Text.PlainText
                font.pixelSize: AppTheme.bodyLarge.pixelSize
                color: Qt.alpha(AppTheme.onSurface, 0.5)
            }
        }

        delegate: Item {
            id: row
            required property int index
            required property string name
            required property int deviceType
            objectName: "favoriteRow_" + index
            width: list.width
            height: page.rowHeight
            z: handle.pressed ? 2 : 1

            Rectangle {
                id: body
                width: row.width
                height: row.height
                radius: page.roomy ? 16 : 0
                color: handle.pressed ? AppTheme.secondaryContainer : "transparent"
                Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.InOutCubic } }
                Rectangle {
                    // The lift of a dragged row.
                    anchors.fill: parent
                    anchors.margins: -2
                    z: -1
                    radius: parent.radius + 2
                    color: Qt.alpha(AppTheme.shadow, 0.18)
                    opacity: handle.pressed ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutCubic } }
                }

                MouseArea {
                    objectName: "favoriteTap_" + row.index
                    anchors.fill: parent
                    onClicked: page.model.editFavorite(row.index)
                }
                Row {
                    anchors.fill: parent
                    leftPadding: 16
                    spacing: 16
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        glyph: Icons.deviceTypeIcon(row.deviceType)
                        size: 40
                        color: AppTheme.onSurfaceVariant
                    }
                    Text {
                        objectName: "favoriteName_" + row.index
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - parent.leftPadding - 40 - 3 * parent.spacing - deleteButton.width - 56
                        text: row.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: AppTheme.bodyLarge.pixelSize
                        color: AppTheme.onSurface
                    }
                    ToolButton {
                        id: deleteButton
                        objectName: "favoriteDelete_" + row.index
                        anchors.verticalCenter: parent.verticalCenter
                        contentItem: AppIcon { codePoint: 0xF0A7A; color: AppTheme.error }
                        ToolTip.visible: hovered
                        ToolTip.text: Texts.selection.delete
                        onClicked: page.model.removeFavoriteConfirmed(row.index)
                    }
                    Item {
                        width: 56; height: 48
                        anchors.verticalCenter: parent.verticalCenter
                        AppIcon {
                            width: 48; height: 48
                            codePoint: 0xE206
                            size: 28
                            color: AppTheme.onSurfaceVariant
                        }
                        MouseArea {
                            id: handle
                            objectName: "favoriteHandle_" + row.index
                            width: 48; height: 48
                            cursorShape: Qt.OpenHandCursor
                            drag.target: body
                            drag.axis: Drag.YAxis
                            preventStealing: true
                            onPressed: list.dragging = true
                            onReleased: {
                                list.dragging = false
                                // The slot nearest to the dragged row's middle.
                                var middle = row.index * page.rowHeight + body.y + page.rowHeight / 2
                                var slot = Math.max(0, Math.min(page.count, Math.round(middle / page.rowHeight)))
                                body.y = 0
                                page.model.dropFavorite(row.index, slot)
                            }
                            onCanceled: { list.dragging = false; body.y = 0 }
                        }
                    }
                }
            }
        }
    }
}

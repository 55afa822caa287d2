import QtQuick
import QtQuick.Controls
import Zarvelo

// The bar of selection mode: close, the count, Save, Share, Delete and a menu with
// "Select all" and "Invert selection". Slides and fades in and out; while hidden it takes
// no input and keeps showing the last counts.
Rectangle {
    id: bar
    objectName: "inboxSelectionBar"
    property QtObject inbox: null
    readonly property bool shown: inbox !== null && inbox.selecting
    property int lastSelected: 0
    property int lastVisible: 0

    height: 56
    radius: 16
    color: AppTheme.primary
    enabled: shown
    opacity: shown ? 1 : 0
    transform: Translate { y: bar.shown ? 0 : bar.height * 2 / 7 }
    Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.OutCubic } }

    Binding { target: bar; property: "lastSelected"; value: bar.inbox ? bar.inbox.selectedCount : 0; when: bar.shown }
    Binding { target: bar; property: "lastVisible"; value: bar.inbox ? bar.inbox.visibleCount : 0; when: bar.shown }

    component BarButton: ToolButton {
        property int codePoint: 0
        property string tip: ""
        contentItem: AppIcon {
            codePoint: parent.codePoint
            color: parent.enabled ? AppTheme.onPrimary : Qt.alpha(AppTheme.onPrimary, 0.38)
        }
        ToolTip.visible: hovered && tip.length > 0
        ToolTip.text: tip
    }

    Row {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        BarButton {
            objectName: "selectionClose"
            codePoint: 0xE16A
            tip: Texts.common.cancel
            anchors.verticalCenter: parent.verticalCenter
            onClicked: bar.inbox.exitSelection()
        }
        Text {
            objectName: "selectionCount"
            width: Math.max(24, parent.width - 5 * 48 - 8)
            anchors.verticalCenter: parent.verticalCenter
            text: bar.lastSelected
            textFormat: Text.PlainText
            font.pixelSize: AppTheme.titleMedium.pixelSize
            color: AppTheme.onPrimary
        }
        BarButton {
            objectName: "selectionSave"
            codePoint: 0xE551
            tip: Texts.selection.save
            enabled: bar.lastSelected > 0
            anchors.verticalCenter: parent.verticalCenter
            onClicked: bar.inbox.saveSelected()
        }
        BarButton {
            objectName: "selectionShare"
            codePoint: 0xE593
            tip: Texts.selection.share
            enabled: bar.lastSelected > 0
            anchors.verticalCenter: parent.verticalCenter
            onClicked: bar.inbox.shareSelected()
        }
        BarButton {
            objectName: "selectionDelete"
            codePoint: 0xF0A7A
            tip: Texts.selection.delete
            enabled: bar.lastSelected > 0
            anchors.verticalCenter: parent.verticalCenter
            onClicked: bar.inbox.deleteSelected()
        }
        BarButton {
            id: menuButton
            objectName: "selectionMenu"
            codePoint: 0xE404
            tip: Texts.common.menu
            anchors.verticalCenter: parent.verticalCenter
            onClicked: selectionMenu.open()
            Menu {
                id: selectionMenu
                y: -height
                enter: null
                exit: null
                MenuItem {
                    objectName: "selectAll"
                    text: Texts.selection.selectAll
                    enabled: bar.lastSelected < bar.lastVisible
                    onTriggered: bar.inbox.selectAllVisible()
                }
                MenuItem {
                    objectName: "invertSelection"
                    text: Texts.selection.invertSelection
                    onTriggered: bar.inbox.invertSelection()
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import Zarvelo

// The list header's filter: a menu of four device types, each hidden or shown; the menu
// stays open while the user toggles, and keeps its own list meanwhile.
ToolButton {
    id: button
    objectName: "deviceTypeFilterButton"
    property QtObject model: null
    contentItem: AppIcon { codePoint: 0xF06E }
    ToolTip.visible: hovered
    ToolTip.text: Texts.sendPage.filterDevices
    onClicked: menu.open()

    Popup {
        id: menu
        objectName: "deviceTypeFilterMenu"
        y: button.height
        onAboutToShow: if (button.model) button.model.openFilterMenu()
        onClosed: if (button.model) button.model.closeFilterMenu()
        x: button.LayoutMirroring.enabled ? 0 : button.width - width
        padding: 0
        background: Rectangle {
            radius: 4
            color: AppTheme.surfaceContainer
            border.color: Qt.alpha(AppTheme.outlineVariant, 0.6)
        }
        contentItem: Column {
            Repeater {
                model: 4
                delegate: ItemDelegate {
                    required property int index
                    objectName: "filterEntry_" + index
                    width: 200
                    readonly property bool hiddenType: button.model ? button.model.filterHidden[index] : false
                    contentItem: Row {
                        spacing: 12
                        AppIcon { codePoint: hiddenType ? 0xE158 : 0xEF46 }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: Texts.deviceTypeLabels[index]
                            textFormat: Text.PlainText
                            color: AppTheme.onSurface
                            font.pixelSize: 14
                        }
                    }
                    onClicked: if (button.model) button.model.toggleHiddenType(index)
                }
            }
        }
    }
}

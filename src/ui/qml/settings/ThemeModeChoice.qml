import QtQuick
import QtQuick.Controls
import Zarvelo

// Three segments side by side, light, system and dark, the current one marked. `mode`
// counts system 0, light 1, dark 2.
Row {
    id: choice
    property int mode: 0
    signal chosen(int mode)

    readonly property var segments: [
        { mode: 1, icon: 0xE37A, name: "light" },
        { mode: 0, icon: 0xF050E, name: "system" },
        { mode: 2, icon: 0xE1B0, name: "dark" }
    ]

    Repeater {
        model: choice.segments
        delegate: AbstractButton {
            required property var modelData
            required property int index
            objectName: "themeSegment_" + modelData.name
            readonly property bool selected: choice.mode === modelData.mode
            width: 44
            height: 36
            onClicked: choice.chosen(modelData.mode)
            background: Rectangle {
                radius: 18
                color: parent.selected ? AppTheme.secondaryContainer : "transparent"
                border.width: 1
                border.color: AppTheme.outline
            }
            contentItem: AppIcon {
                codePoint: modelData.icon
                size: 20
                color: parent.selected ? AppTheme.onSecondaryContainer : AppTheme.onSurfaceVariant
            }
        }
    }
}

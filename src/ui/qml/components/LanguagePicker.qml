import QtQuick
import QtQuick.Controls
import Zarvelo

// The UI language drop-down: one row per language (its code badge and its own name once
// its catalogue is loaded, else its tag). The closed picker shows the chosen language, or
// the current UI language when none is chosen. Picking a row reports its tag.
ComboBox {
    id: picker
    // The stored language's tag, "" when none is chosen.
    property string value: ""
    // The space the picker may take; 0 or less means "as wide as the window".
    property real maxWidth: 0
    readonly property real nameWidth: Languages.nameWidth(maxWidth, Window.window ? Window.window.width : 0)
    signal chosen(string tag)

    objectName: "languagePicker"
    model: Languages.entries
    textRole: "name"
    valueRole: "tag"
    currentIndex: Languages.indexOf(value)
    flat: true
    implicitHeight: 48
    implicitWidth: Math.min(contentItem.implicitWidth + 48, maxWidth > 0 ? maxWidth : 100000)
    ToolTip.visible: hovered && !popup.visible
    ToolTip.text: Texts.settingsPage.language

    component LanguageRow: Row {
        property var entry: ({})
        property real textWidth: 0
        spacing: 8
        LanguageCodeBadge {
            anchors.verticalCenter: parent.verticalCenter
            code: entry.shortCode || ""
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, textWidth)
            text: entry.name || ""
            textFormat: Text.PlainText
            font: AppTheme.titleLarge
            color: AppTheme.onSurface
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }

    contentItem: LanguageRow {
        objectName: "languagePickerValue"
        leftPadding: 8
        entry: picker.currentIndex >= 0 ? picker.model[picker.currentIndex] : ({})
        textWidth: picker.nameWidth
    }

    delegate: ItemDelegate {
        required property var modelData
        required property int index
        objectName: "languageEntry_" + modelData.tag
        width: ListView.view ? ListView.view.width : implicitWidth
        highlighted: picker.highlightedIndex === index
        contentItem: LanguageRow { entry: modelData; textWidth: picker.nameWidth }
    }

    popup.background: Rectangle { color: AppTheme.surfaceContainerHigh; radius: 4 }

    onActivated: (index) => {
        if (index >= 0 && index < model.length)
            picker.chosen(model[index].tag)
    }
}

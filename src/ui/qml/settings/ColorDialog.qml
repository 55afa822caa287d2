import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zarvelo

// The accent colour: a board of swatches with their shades, or a wheel. Every pick is
// written at once so the window follows it; Cancel brings back the colour of the opening.
DialogFrame {
    id: dialog
    objectName: "colorDialog"
    property QtObject form: null
    property int page: 0
    readonly property color shown: form ? form.color : "#2e9aa5"
    // The swatch whose shades are offered: the one holding the colour shown, if any.
    property int chosenSwatch: -1

    implicitWidth: 258 + 48
    insetHorizontal: 0
    insetVertical: 0

    function findSwatch() {
        if (!form) return -1
        var list = form.swatches
        for (var s = 0; s < list.length; ++s)
            for (var i = 0; i < list[s].shades.length; ++i)
                if (Qt.colorEqual(list[s].shades[i], dialog.shown)) return s
        return dialog.chosenSwatch
    }
    onShownChanged: chosenSwatch = findSwatch()
    Component.onCompleted: chosenSwatch = findSwatch()

    Shortcut {
        sequences: [StandardKey.Copy]
        enabled: !codeField.activeFocus
        onActivated: dialog.form.copyCode()
    }
    Shortcut {
        sequences: [StandardKey.Paste]
        enabled: !codeField.activeFocus
        onActivated: dialog.form.pasteCode()
    }

    content: Column {
        width: parent ? parent.width : 0
        spacing: 24

        TabBar {
            id: tabs
            width: parent.width
            currentIndex: dialog.page
            onCurrentIndexChanged: dialog.page = currentIndex
            TabButton { objectName: "paletteTab"; text: Texts.palette.title }
            TabButton { objectName: "wheelTab"; text: Texts.palette.custom }
        }

        Column {
            visible: dialog.page === 0
            width: parent.width
            spacing: 12
            Flow {
                objectName: "swatchBoard"
                width: parent.width
                spacing: 4
                Repeater {
                    model: dialog.form ? dialog.form.swatches : []
                    delegate: AbstractButton {
                        required property var modelData
                        required property int index
                        objectName: "swatch_" + index
                        width: 40; height: 40
                        Accessible.name: modelData.name
                        onClicked: {
                            dialog.chosenSwatch = index
                            dialog.form.pick(modelData.shades[modelData.primary])
                        }
                        background: Rectangle {
                            color: modelData.shades[modelData.primary]
                            border.width: 1
                            border.color: Qt.alpha(AppTheme.onSurface, 0.2)
                        }
                        contentItem: AppIcon {
                            visible: dialog.chosenSwatch === index
                            codePoint: 0xE156
                            size: 20
                            color: parent.background.color.hslLightness > 0.6 ? "black" : "white"
                        }
                    }
                }
            }
            Flow {
                objectName: "shadeBoard"
                width: parent.width
                spacing: 4
                visible: dialog.chosenSwatch >= 0 && dialog.form
                         && dialog.form.swatches[dialog.chosenSwatch].shades.length > 1
                Repeater {
                    model: dialog.chosenSwatch >= 0 && dialog.form
                           ? dialog.form.swatches[dialog.chosenSwatch].shades : []
                    delegate: AbstractButton {
                        required property var modelData
                        required property int index
                        objectName: "shade_" + index
                        width: 22; height: 22
                        onClicked: dialog.form.pick(modelData)
                        background: Rectangle {
                            color: modelData
                            border.width: Qt.colorEqual(modelData, dialog.shown) ? 2 : 1
                            border.color: Qt.colorEqual(modelData, dialog.shown)
                                          ? AppTheme.onSurface : Qt.alpha(AppTheme.onSurface, 0.2)
                        }
                    }
                }
            }
        }

        ColorWheel {
            objectName: "colorWheel"
            visible: dialog.page === 1
            anchors.horizontalCenter: parent.horizontalCenter
            width: 216; height: 216
            color: dialog.shown
            onPicked: (color) => dialog.form.pick(color)
        }

        Row {
            width: parent.width
            spacing: 8
            Rectangle {
                width: 40; height: 40; radius: 20
                color: dialog.shown
                border.width: 1
                border.color: AppTheme.outlineVariant
            }
            TextField {
                id: codeField
                objectName: "colorCode"
                width: parent.width - 40 - 8 - copyButton.width - 8
                text: dialog.form ? dialog.form.code : ""
                maximumLength: 9
                leftPadding: 24
                onAccepted: if (!dialog.form.applyCode(text)) text = dialog.form.code
                Text {
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: "#"
                    color: AppTheme.onSurfaceVariant
                    font: codeField.font
                }
            }
            ToolButton {
                id: copyButton
                objectName: "colorCopy"
                contentItem: AppIcon { codePoint: 0xE197; size: 20 }
                ToolTip.visible: hovered
                ToolTip.text: Texts.palette.copy
                onClicked: dialog.form.copyCode()
            }
        }

        Button {
            objectName: "dynamicColorButton"
            flat: true
            icon.width: 0
            contentItem: Row {
                spacing: 8
                AppIcon {
                    codePoint: dialog.form && dialog.form.dynamicColor ? 0xE157 : 0xE158
                    size: 20
                    color: AppTheme.onSurfaceVariant
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Texts.colorPicker.dynamicColor
                    textFormat: Text.PlainText
                    color: AppTheme.onSurfaceVariant
                }
            }
            onClicked: dialog.form.toggleDynamicColor()
        }
    }
    buttons: [
        Button {
            objectName: "dialogCancel"
            flat: true
            text: Texts.common.cancel
            onClicked: {
                dialog.form.revertAccentColor()
                dialog.finished(undefined)
            }
        },
        Button {
            objectName: "dialogOk"
            flat: true
            text: Texts.common.ok
            onClicked: dialog.finished(true)
        }
    ]
}

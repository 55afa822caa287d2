import QtQuick
import QtQuick.Controls
import Zarvelo

// A favourite's name and permissions. "OK" closes with true and the model holds the
// changed favourite; Cancel gives nothing.
DialogFrame {
    id: dialog
    objectName: "favoriteEditDialog"
    property QtObject model: null
    insetHorizontal: 16
    insetVertical: 16
    title: ""

    function accept() {
        if (model.editing) model.fieldText = nameField.text
        dialog.finished(true)
    }

    content: Column {
        width: parent ? parent.width : 0
        spacing: 0

        Row {
            width: parent.width
            spacing: 4
            TextField {
                id: nameField
                objectName: "favoriteNameField"
                visible: dialog.model && dialog.model.editing
                width: parent.width - 52
                text: dialog.model ? dialog.model.fieldText : ""
                onVisibleChanged: if (visible) forceActiveFocus()
                onTextEdited: dialog.model.fieldText = text
                onAccepted: dialog.model.endEditing()
            }
            Text {
                objectName: "favoriteShownName"
                visible: !nameField.visible
                width: parent.width - 52
                anchors.verticalCenter: parent.verticalCenter
                text: dialog.model ? dialog.model.shownName : ""
                textFormat: Text.PlainText
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                font.pixelSize: AppTheme.headlineSmall.pixelSize
                color: AppTheme.onSurface
            }
            ToolButton {
                objectName: dialog.model && dialog.model.editing ? "favoriteNameDone" : "favoriteEditName"
                anchors.verticalCenter: parent.verticalCenter
                contentItem: AppIcon {
                    codePoint: dialog.model && dialog.model.editing ? 0xE159 : 0xE21A
                    color: AppTheme.onSurfaceVariant
                }
                ToolTip.visible: hovered
                ToolTip.text: dialog.model && dialog.model.editing ? Texts.fileOptions.done
                                                                    : Texts.fileOptions.editName
                onClicked: dialog.model.editing ? dialog.model.endEditing() : dialog.model.startEditing()
            }
        }
        Item { width: 1; height: 12 }
        Text {
            text: Texts.fileOptions.permissions
            textFormat: Text.PlainText
            font.pixelSize: AppTheme.bodyLarge.pixelSize
            color: AppTheme.onSurface
        }
        CheckDelegate {
            objectName: "favoriteAllowUpload"
            width: parent.width
            // The style puts the box at the end only for a control with text.
            text: Texts.fileOptions.uploadFiles
            height: 44
            checked: dialog.model ? dialog.model.allowUpload : false
            onToggled: dialog.model.allowUpload = checked
            contentItem: Row {
                spacing: 12
                AppIcon { codePoint: 0xE696; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Texts.fileOptions.uploadFiles
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.bodyLarge.pixelSize
                    color: AppTheme.onSurface
                }
            }
        }
        CheckDelegate {
            objectName: "favoriteAllowOverwrite"
            width: parent.width
            text: Texts.fileOptions.overwriteFiles
            height: 44
            checked: dialog.model ? dialog.model.allowOverwrite : false
            onToggled: dialog.model.allowOverwrite = checked
            contentItem: Row {
                spacing: 12
                AppIcon { codePoint: 0xE197; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Texts.fileOptions.overwriteFiles
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.bodyLarge.pixelSize
                    color: AppTheme.onSurface
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: AppTheme.outlineVariant }
        SwitchDelegate {
            objectName: "favoriteHideDevice"
            width: parent.width
            text: Texts.fileOptions.hideFromList
            height: 48
            checked: dialog.model ? dialog.model.hideDevice : false
            onToggled: dialog.model.hideDevice = checked
            contentItem: Text {
                text: Texts.fileOptions.hideFromList
                textFormat: Text.PlainText
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: AppTheme.bodyLarge.pixelSize
                color: AppTheme.onSurface
            }
        }
    }
    buttons: [
        Button { objectName: "dialogCancel"; flat: true; text: Texts.common.cancel; onClicked: dialog.finished(undefined) },
        FilledButton { objectName: "dialogOk"; text: Texts.common.ok; onClicked: dialog.accept() }
    ]
}

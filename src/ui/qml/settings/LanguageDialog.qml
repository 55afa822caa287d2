import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zarvelo

// The UI language: the system's, then each language under its own name (empty until its
// catalogue is built). On a desktop the title holds "Edit translation", which saves the
// current language's translation source where the user picks.
DialogFrame {
    id: dialog
    objectName: "languageDialog"
    property QtObject form: null
    title: Texts.settingsPage.language

    Connections {
        target: dialog.form
        function onDone() { dialog.finished(undefined) }
    }

    ToolButton {
        objectName: "editTranslation"
        visible: dialog.form ? dialog.form.desktop : false
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 20
        contentItem: AppIcon { codePoint: 0xF04F6 }
        ToolTip.visible: hovered
        ToolTip.text: Texts.languageDialog.editTranslation
        onClicked: dialog.form.exportTranslation()
    }

    content: Column {
        width: parent ? parent.width : 0
        Repeater {
            model: dialog.form ? dialog.form.labels : []
            delegate: RadioDelegate {
                required property string modelData
                required property int index
                objectName: "languageRow_" + index
                width: parent ? parent.width : 0
                height: 44
                text: modelData
                checked: dialog.form && dialog.form.selectedIndex === index
                onClicked: dialog.form.choose(index)
            }
        }
    }
    buttons: [
        Button {
            objectName: "dialogCancel"
            flat: true
            text: Texts.common.cancel
            onClicked: dialog.finished(undefined)
        }
    ]
}

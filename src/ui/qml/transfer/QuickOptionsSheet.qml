import QtQuick
import QtQuick.Controls
import Zarvelo

// The two upload settings, to change just before a send. Each flip is stored at once;
// closing the sheet undoes nothing.
AppSheet {
    id: sheet
    objectName: "quickOptionsSheet"
    property QtObject options: null

    title: Texts.sendPage.quickOptions
    contentPadding: 0

    component SwitchRow: Item {
        id: row
        property alias text: label.text
        property bool checked: false
        signal toggled(bool value)
        width: parent ? parent.width : 0
        implicitHeight: Math.max(56, label.implicitHeight + 16)
        MouseArea {
            anchors.fill: parent
            onClicked: row.toggled(!row.checked)
        }
        Text {
            id: label
            anchors.left: parent.left
            anchors.right: toggle.left
            anchors.leftMargin: 26
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: AppTheme.bodyLarge.pixelSize
            color: AppTheme.onSurface
        }
        AppSwitch {
            id: toggle
            objectName: row.objectName + "Switch"
            anchors.right: parent.right
            anchors.rightMargin: 22
            anchors.verticalCenter: parent.verticalCenter
            checked: row.checked
            onToggled: {
                row.toggled(checked)
                // Shows what is stored, also after a failed write or a change elsewhere.
                checked = Qt.binding(function() { return row.checked })
            }
        }
    }

    Item { width: 1; height: 10 }
    SwitchRow {
        objectName: "quickOverwrite"
        text: Texts.settingsPage.overwriteExistingFiles
        checked: sheet.options ? sheet.options.overwriteExisting : false
        onToggled: function(value) { if (sheet.options) sheet.options.setOverwriteExisting(value) }
    }
    SwitchRow {
        objectName: "quickUploadInfo"
        text: Texts.settingsPage.showUploadInfo
        checked: sheet.options ? sheet.options.uploadInfo : false
        onToggled: function(value) { if (sheet.options) sheet.options.setUploadInfo(value) }
    }
    Rectangle {
        x: 16
        width: parent.width - 32
        height: 1
        color: AppTheme.outlineVariant
    }
    Item { width: 1; height: 7 }
    FilledButton {
        objectName: "quickOptionsClose"
        anchors.horizontalCenter: parent.horizontalCenter
        text: Texts.common.close
        onClicked: sheet.finished(undefined)
    }
    Item { width: 1; height: 16 }
}

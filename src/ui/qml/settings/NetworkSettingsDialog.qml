import QtQuick
import QtQuick.Controls
import Zarvelo

// The port and the three ways of finding peers. Nothing is written until "OK" (or Enter
// in a field), which writes every value and closes with the port; while the writes run
// the dialog cannot be dismissed.
DialogFrame {
    id: dialog
    objectName: "networkSettingsDialog"
    property QtObject form: null
    readonly property bool dismissible: !(form && form.busy)

    property bool multicastOn: form ? form.multicastScan : true
    property bool mdnsOn: form ? form.mdnsScan : true
    property bool scanOn: form ? form.fullNetScan : true

    title: Texts.networkSettings.port
    insetHorizontal: 16
    insetVertical: 16

    function save() {
        if (!form || form.busy)
            return
        form.save(portField.text, multicastField.text, rangeField.text,
                  dialog.multicastOn, dialog.mdnsOn, dialog.scanOn)
    }

    Connections {
        target: dialog.form
        function onSaved(port) { dialog.finished(port) }
    }

    content: Column {
        width: parent ? parent.width : 0

        Text {
            objectName: "firewallLink"
            visible: dialog.form ? dialog.form.firewallOffered : false
            width: parent.width
            horizontalAlignment: Text.AlignRight
            text: Texts.networkSettings.updateFirewallRules
            textFormat: Text.PlainText
            font.underline: true
            color: AppTheme.primary
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: dialog.form.updateFirewallRules(portField.text, multicastField.text)
            }
        }

        TextField {
            id: portField
            objectName: "portField"
            width: parent.width
            text: dialog.form ? dialog.form.portText : ""
            placeholderText: Texts.networkSettings.portHint
            inputMethodHints: Qt.ImhDigitsOnly
            validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
            rightPadding: 40
            focus: true
            onAccepted: dialog.save()
            InfoHintIcon {
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: Texts.networkSettings.portText
            }
        }
        Item { width: 1; height: 16 }
        DialogSwitchRow {
            objectName: "multicastSwitchRow"
            label: Texts.networkSettings.multicastDiscovery
            checked: dialog.multicastOn
            onToggled: (value) => dialog.multicastOn = value
        }
        TextField {
            id: multicastField
            objectName: "multicastField"
            width: parent.width
            enabled: dialog.multicastOn
            text: dialog.form ? dialog.form.multicastText : ""
            placeholderText: Texts.networkSettings.multicastHint
            rightPadding: 40
            onAccepted: dialog.save()
            InfoHintIcon {
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: Texts.networkSettings.multicastText
            }
        }
        Item { width: 1; height: 16 }
        DialogSwitchRow {
            objectName: "mdnsSwitchRow"
            label: Texts.networkSettings.mdnsDiscovery
            subtitle: Texts.networkSettings.mdnsText
            checked: dialog.mdnsOn
            onToggled: (value) => dialog.mdnsOn = value
        }
        Item { width: 1; height: 4 }
        DialogSwitchRow {
            objectName: "scanSwitchRow"
            label: Texts.networkSettings.networkScan
            checked: dialog.scanOn
            onToggled: (value) => dialog.scanOn = value
        }
        TextField {
            id: rangeField
            objectName: "rangeField"
            width: parent.width
            enabled: dialog.scanOn
            text: dialog.form ? dialog.form.rangeText : ""
            placeholderText: Texts.networkSettings.ipRangeHint
            rightPadding: 40
            onAccepted: dialog.save()
            InfoHintIcon {
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: Texts.networkSettings.ipRangeText
            }
        }
        Item { width: 1; height: 4 }
    }
    buttons: [
        Button {
            objectName: "dialogCancel"
            flat: true
            enabled: dialog.dismissible
            text: Texts.common.cancel
            onClicked: dialog.finished(undefined)
        },
        FilledButton {
            objectName: "dialogOk"
            enabled: dialog.dismissible
            text: Texts.common.ok
            onClicked: dialog.save()
        }
    ]
}

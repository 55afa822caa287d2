import QtQuick
import QtQuick.Controls
import Zarvelo

// "Add device": the nearby devices that are not paired yet, a scan on opening and on
// demand, and the way to an address typed by hand.
DialogFrame {
    id: dialog
    objectName: "nearbyDevicesDialog"
    property QtObject model: null
    insetHorizontal: 40
    insetVertical: availableHeight > 500 ? 80 : 24

    Connections {
        target: dialog.model
        function onCloseRequested() { dialog.finished(undefined) }
    }
    Timer {
        // After the first frame, so the dialog is on screen before the scan starts.
        interval: 0
        running: dialog.model !== null
        onTriggered: dialog.model.startScan()
    }

    content: Column {
        width: parent ? parent.width : 0
        Row {
            width: parent.width
            Text {
                width: parent.width - 4 - refresh.width
                anchors.verticalCenter: parent.verticalCenter
                text: Texts.addDevice.title
                textFormat: Text.PlainText
                font.pixelSize: AppTheme.headlineSmall.pixelSize
                color: AppTheme.onSurface
                elide: Text.ElideRight
            }
            Item { width: 4; height: 1 }
            ScanRefreshButton {
                objectName: "nearbyScanRefreshButton"
                id: refresh
                scanning: dialog.model ? dialog.model.scanning : false
                onClicked: dialog.model.refresh()
            }
        }
        Text {
            objectName: "noUnpairedDevices"
            visible: !dialog.model || dialog.model.count === 0
            width: parent.width
            topPadding: 14
            bottomPadding: 14
            horizontalAlignment: Text.AlignHCenter
            text: Texts.addDevice.noUnpairedDevices
            textFormat: Text.PlainText
            font.pixelSize: AppTheme.bodyLarge.pixelSize
            color: AppTheme.onSurfaceVariant
        }
        Repeater {
            model: dialog.model
            delegate: ItemDelegate {
                required property int index
                required property string alias
                required property int deviceType
                objectName: "nearbyDevice_" + index
                width: parent ? parent.width : 0
                height: 52
                contentItem: Row {
                    spacing: 16
                    AppIcon { anchors.verticalCenter: parent.verticalCenter; glyph: Icons.deviceTypeIcon(deviceType) }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: alias
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: AppTheme.bodyLarge.pixelSize
                        color: AppTheme.onSurface
                    }
                }
                onClicked: dialog.model.pair(index)
            }
        }
        Rectangle { width: parent.width; height: 1; color: AppTheme.outlineVariant }
        ItemDelegate {
            objectName: "lookUpAddress"
            width: parent.width
            height: 52
            contentItem: Row {
                spacing: 16
                AppIcon { anchors.verticalCenter: parent.verticalCenter; codePoint: 0xE567 }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Texts.addDevice.lookUpIpAddress
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.bodyLarge.pixelSize
                    color: AppTheme.onSurface
                }
            }
            onClicked: dialog.model.lookUpAddress()
        }
    }
    buttons: [
        Button { objectName: "dialogCancel"; flat: true; text: Texts.common.cancel; onClicked: dialog.finished(undefined) }
    ]
}

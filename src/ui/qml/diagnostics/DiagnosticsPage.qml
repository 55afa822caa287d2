import QtQuick
import QtQuick.Controls
import Zarvelo

// "Network Log & Info": the peer log with copy and clear, and this device's details with
// copy and reset. Log lines and device details may come from peers: plain text only.
Item {
    id: page
    objectName: "diagnosticsPage"
    property QtObject model: null
    // 0: the log, 1: the information.
    property alias currentTab: swipe.currentIndex
    signal finished(var result)

    PageBackground { anchors.fill: parent }

    Column {
        id: header
        width: parent.width
        z: 1
        Rectangle {
            width: parent.width
            height: 56
            color: Qt.alpha(AppTheme.surface, AppTheme.dark ? 0.93 : 0.95)
            ToolButton {
                objectName: "pageBack"
                anchors.left: parent.left
                anchors.leftMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                contentItem: AppIcon { codePoint: 0xE092; mirrored: true }
                onClicked: page.finished(undefined)
            }
            Text {
                anchors.centerIn: parent
                text: Texts.diagnostics.title
                textFormat: Text.PlainText
                font: AppTheme.titleLarge
                color: AppTheme.onSurface
            }
        }
        TabBar {
            id: tabs
            objectName: "diagnosticsTabs"
            width: parent.width
            background: Rectangle { color: Qt.alpha(AppTheme.surface, AppTheme.dark ? 0.93 : 0.95) }
            currentIndex: swipe.currentIndex
            TabButton {
                objectName: "diagnosticsLogTab"
                contentItem: AppIcon { codePoint: 0xE314; color: tabs.currentIndex === 0 ? AppTheme.primary : AppTheme.onSurfaceVariant }
            }
            TabButton {
                objectName: "diagnosticsInfoTab"
                contentItem: AppIcon { codePoint: 0xE33D; color: tabs.currentIndex === 1 ? AppTheme.primary : AppTheme.onSurfaceVariant }
            }
        }
    }

    SwipeView {
        id: swipe
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        currentIndex: tabs.currentIndex
        clip: true

        PageColumn {
            objectName: "diagnosticsLog"
            Item { width: 1; height: 20 }
            Repeater {
                model: page.model ? page.model.logLines : []
                Row {
                    required property var modelData
                    width: parent ? parent.width : 0
                    Text {
                        id: stamp
                        text: modelData.prefix
                        textFormat: Text.PlainText
                        font.family: AppTheme.bodyMedium.family
                        font.pixelSize: AppTheme.bodyMedium.pixelSize
                        font.bold: true
                        color: AppTheme.onSurface
                    }
                    Text {
                        width: parent.width - stamp.width
                        text: modelData.text
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        font: AppTheme.bodyMedium
                        color: AppTheme.onSurface
                    }
                }
            }
            Text {
                objectName: "diagnosticsLogEmpty"
                visible: page.model !== null && page.model.logEmpty
                topPadding: 20
                bottomPadding: 20
                text: Texts.diagnostics.empty
                textFormat: Text.PlainText
                font: AppTheme.bodyLarge
                color: Qt.alpha(AppTheme.onSurface, 0.6)
            }
            Item { width: 1; height: 20 }
            Flow {
                width: parent ? parent.width : 0
                spacing: 10
                FilledButton {
                    objectName: "diagnosticsCopyLog"
                    text: Texts.diagnostics.copy
                    enabled: page.model !== null && !page.model.logEmpty
                    onClicked: page.model.copyNetworkLog()
                }
                FilledButton {
                    objectName: "diagnosticsClearLog"
                    text: Texts.diagnostics.clear
                    enabled: page.model !== null && !page.model.logEmpty
                    onClicked: page.model.clearNetworkLog()
                }
            }
            Item { width: 1; height: 10 }
        }

        PageColumn {
            objectName: "diagnosticsInfo"
            Repeater {
                model: page.model ? page.model.infoBlocks : []
                Column {
                    required property var modelData
                    required property int index
                    objectName: "infoBlock_" + index
                    width: parent ? parent.width : 0
                    topPadding: 20
                    Text {
                        width: parent.width
                        text: modelData.title
                        textFormat: Text.PlainText
                        font.family: AppTheme.bodyLarge.family
                        font.pixelSize: AppTheme.bodyLarge.pixelSize
                        font.bold: true
                        color: AppTheme.onSurface
                    }
                    Text {
                        objectName: "infoBlockValue_" + index
                        width: parent.width
                        text: modelData.value
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        font: AppTheme.bodyMedium
                        color: AppTheme.onSurfaceVariant
                    }
                }
            }
            Item { width: 1; height: 20 }
            Flow {
                width: parent ? parent.width : 0
                spacing: 10
                FilledButton {
                    objectName: "diagnosticsCopyInfo"
                    text: Texts.diagnostics.copyInfo
                    onClicked: page.model.copyDiagnostics()
                }
                FilledButton {
                    objectName: "diagnosticsReset"
                    text: Texts.diagnostics.reset
                    fill: AppTheme.error
                    ink: AppTheme.onError
                    onClicked: page.model.resetAppData()
                }
            }
            Item { width: 1; height: 10 }
        }
    }
}

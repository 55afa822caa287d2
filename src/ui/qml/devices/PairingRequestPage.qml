import QtQuick
import QtQuick.Controls
import Zarvelo

// Who asks to pair, and the answer. The page answers no whenever it goes without an
// answer (back, Escape, a drop that closes the routes); the model sees to that.
Item {
    id: page
    objectName: "pairingRequestPage"
    property QtObject model: null
    signal finished(var result)

    readonly property bool compact: model ? model.compactAt(height) : false
    readonly property real gap: compact ? 8 : 16

    Connections {
        target: page.model
        function onCloseRequested() { page.finished(undefined) }
    }

    Rectangle { anchors.fill: parent; color: AppTheme.surface }

    ToolButton {
        id: back
        objectName: "pairingBack"
        x: 4; y: 4
        contentItem: AppIcon { codePoint: 0xE092; mirrored: true }
        onClicked: page.finished(undefined)
    }

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.topMargin: 56
        contentHeight: column.height
        clip: true

        Column {
            id: column
            width: Math.min(500, parent.width)
            x: (parent.width - width) / 2
            spacing: 0
            // The free height, shared above and below the requester.
            readonly property real spacer: Math.max(page.gap, (flick.height - question.height
                                                    - requester.height - controls.height) / 2)

            Text {
                id: question
                objectName: "pairingQuestion"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: Texts.pairingRequest.pairWithThisDevice
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: page.compact ? AppTheme.titleLarge.pixelSize : AppTheme.headlineSmall.pixelSize
                color: AppTheme.onSurface
            }
            Item { width: 1; height: column.spacer }
            Column {
                id: requester
                width: parent.width
                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    glyph: Icons.deviceTypeIcon(page.model ? page.model.deviceType : 5)
                    size: page.compact ? 80 : 140
                }
                Text {
                    objectName: "pairingName"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: page.model ? page.model.name : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: page.compact ? AppTheme.titleLarge.pixelSize : AppTheme.headlineMedium.pixelSize
                    color: AppTheme.onSurface
                }
                Text {
                    objectName: "pairingIp"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: page.model ? page.model.ip : ""
                    textFormat: Text.PlainText
                    font.pixelSize: page.compact ? AppTheme.bodyMedium.pixelSize : AppTheme.bodyLarge.pixelSize
                    color: AppTheme.onSurfaceVariant
                }
            }
            Item { width: 1; height: column.spacer }
            Column {
                id: controls
                width: parent.width
                spacing: page.gap
                bottomPadding: page.gap
                Button {
                    objectName: "pairingAdvanced"
                    anchors.horizontalCenter: parent.horizontalCenter
                    flat: true
                    enabled: page.model && !page.model.busy
                    contentItem: Row {
                        spacing: 8
                        AppIcon { codePoint: 0xE57F; size: 20; color: AppTheme.primary; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: Texts.pairingRequest.advanced
                            textFormat: Text.PlainText
                            font.pixelSize: AppTheme.labelLarge.pixelSize
                            color: AppTheme.primary
                        }
                    }
                    onClicked: page.model.openAdvanced()
                }
                PairingAnswerButton {
                    objectName: "pairingApprove"
                    anchors.horizontalCenter: parent.horizontalCenter
                    compact: page.compact
                    fill: "#4CAF50"
                    codePoint: 0xE156
                    label: Texts.pairingRequest.approve
                    enabled: page.model && !page.model.busy
                    onClicked: page.model.approve()
                }
                PairingAnswerButton {
                    objectName: "pairingDecline"
                    anchors.horizontalCenter: parent.horizontalCenter
                    compact: page.compact
                    fill: "#F44336"
                    codePoint: 0xE16A
                    label: Texts.pairingRequest.decline
                    onClicked: page.model.decline()
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Zarvelo

// A device as a card: its name, model and address, or, while a transfer to or from it
// runs, the transfer's status, bar, time remaining and sizes. `summary` is the map the
// view models build (status, percent, fraction, remaining, sizes) or null.
DeviceCardFrame {
    id: card
    property int deviceType: 5
    property string displayName: ""
    property string deviceModel: ""
    property string ip: ""
    property bool paired: true
    property var summary: null
    readonly property bool hasSummary: summary !== null && summary !== undefined

    iconGlyph: Icons.deviceTypeIcon(deviceType)
    color: Qt.tint(paired ? AppTheme.secondaryContainer : AppTheme.surfaceContainer,
                   Qt.alpha(AppTheme.surfaceTint, 0.11))
    iconColor: paired ? AppTheme.onSecondaryContainer : AppTheme.onSurface
    trailingCodePoint: hasSummary ? 0xE139 : 0

    title: Text {
        width: parent ? parent.width : 0
        text: card.displayName + (card.paired ? "" : " *")
        textFormat: Text.PlainText
        font.pixelSize: 28
        elide: Text.ElideRight
        maximumLineCount: 1
        color: card.paired ? AppTheme.onSecondaryContainer : AppTheme.onSurface
    }

    body: Item {
        width: parent ? parent.width : 0
        height: card.hasSummary ? progressBody.implicitHeight : plainBody.implicitHeight

        Flow {
            id: plainBody
            objectName: "deviceCardPlainBody"
            width: parent.width
            spacing: 10
            opacity: card.hasSummary ? 0 : 1
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 250 } }
            Text {
                text: card.deviceModel !== "" ? card.deviceModel : Texts.deviceTypeLabels[card.deviceType]
                textFormat: Text.PlainText
                color: AppTheme.onSurfaceVariant
                font.pixelSize: 14
            }
            Text {
                text: card.ip
                textFormat: Text.PlainText
                color: AppTheme.onSurfaceVariant
                font.pixelSize: 14
            }
        }

        Column {
            id: progressBody
            objectName: "deviceCardProgressBody"
            width: parent.width
            opacity: card.hasSummary ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 250 } }
            RowLayout {
                width: parent.width
                spacing: 5
                Text {
                    objectName: "deviceCardStatus"
                    Layout.fillWidth: true
                    text: card.hasSummary ? card.summary.status : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 14
                    font.weight: Font.Normal
                    color: AppTheme.onSurface
                }
                Text {
                    objectName: "deviceCardPercent"
                    text: card.hasSummary ? card.summary.percent : ""
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    color: AppTheme.onSurface
                }
            }
            Item { width: 1; height: 3 }
            TransferProgressBar {
                objectName: "deviceCardBar"
                width: parent.width
                height: 10
                value: card.hasSummary ? card.summary.fraction : 0
            }
            Item { width: 1; height: 2 }
            RowLayout {
                width: parent.width
                spacing: 5
                Text {
                    objectName: "deviceCardRemaining"
                    Layout.fillWidth: true
                    text: card.hasSummary ? card.summary.remaining : ""
                    opacity: text === "" ? 0 : 1
                    Behavior on opacity { NumberAnimation { duration: 250 } }
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 14
                    color: AppTheme.onSurfaceVariant
                }
                Text {
                    objectName: "deviceCardSizes"
                    text: card.hasSummary ? card.summary.sizes : ""
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    color: AppTheme.onSurfaceVariant
                }
            }
        }
    }
}

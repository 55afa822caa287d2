import QtQuick
import QtQuick.Controls
import Zarvelo

// The name under which other devices see this one, with its rename button.
Item {
    id: card
    property string alias: ""
    property bool roomy: true
    signal renameRequested()

    implicitHeight: frame.height + (roomy ? 8 : 16)

    Rectangle {
        id: frame
        objectName: "thisDeviceCard"
        x: card.roomy ? 0 : 16
        y: card.roomy ? 0 : 8
        width: card.width - 2 * x
        height: column.implicitHeight + 16 + 4
        radius: 16
        color: AppTheme.surfaceContainerLow
        border.width: 2
        border.color: Qt.alpha(AppTheme.primary, AppTheme.dark ? 0.45 : 0.55)

        Column {
            id: column
            x: 12; y: 16
            width: parent.width - 24
            Text {
                width: parent.width
                text: Texts.devicesPage.thisDeviceSeenAs
                textFormat: Text.PlainText
                font.pixelSize: AppTheme.bodyLarge.pixelSize
                font.weight: Font.Bold
                color: AppTheme.onSurface
                wrapMode: Text.Wrap
            }
            Row {
                width: parent.width
                Item { width: 12; height: 1 }
                Text {
                    objectName: "thisDeviceAlias"
                    width: parent.width - 12 - renameButton.width
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.alias
                    textFormat: Text.PlainText
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    font.pixelSize: AppTheme.bodyLarge.pixelSize
                    color: AppTheme.onSurface
                }
                ToolButton {
                    id: renameButton
                    objectName: "renameThisDevice"
                    contentItem: AppIcon { codePoint: 0xE21A; size: 18; color: AppTheme.onSurfaceVariant }
                    ToolTip.visible: hovered
                    ToolTip.text: Texts.fileOptions.editName
                    onClicked: card.renameRequested()
                }
            }
        }
    }
}

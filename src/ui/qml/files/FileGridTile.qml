import QtQuick
import Zarvelo

// The inside of a grid card: the size at the top, the name at the bottom and between them
// the preview or the extension label.
Rectangle {
    id: tile
    property string name: ""
    property var path: undefined
    property string fileType: "other"
    property string sizeText: ""
    property var background: undefined
    property var textColor: undefined
    property bool filePreviews: true
    property var version: undefined

    readonly property bool preview: FileViews.showsPreview(filePreviews, path, fileType)
    readonly property color ink: textColor !== undefined && textColor !== null
                                 ? textColor : AppTheme.onSurface

    color: background !== undefined && background !== null ? background : AppTheme.tintedSurface(3)

    Column {
        id: column
        anchors.fill: parent
        anchors.margins: 8
        Text {
            id: sizeLabel
            objectName: "gridTileSize"
            width: parent.width
            text: tile.sizeText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: AppTheme.labelSmall.pixelSize
            color: tile.ink
        }
        Item {
            id: middle
            width: parent.width
            height: Math.max(0, column.height - sizeLabel.height - nameLabel.height)
            Loader {
                anchors.fill: parent
                sourceComponent: tile.preview ? tilePreview : tileLabel
            }
        }
        Text {
            id: nameLabel
            objectName: "gridTileName"
            width: parent.width
            text: tile.name
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: AppTheme.labelSmall.pixelSize
            color: tile.ink
        }
    }

    Component {
        id: tilePreview
        Item {
            Image {
                id: image
                objectName: "gridTileImage"
                anchors.fill: parent
                anchors.margins: 8
                asynchronous: true
                source: FileViews.imageSource(tile.path,
                                              FileViews.cacheWidth(200, Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1),
                                              tile.version)
                fillMode: Image.PreserveAspectFit
                smooth: true
                property bool wasReadyAtOnce: false
                Component.onCompleted: wasReadyAtOnce = status === Image.Ready
                opacity: wasReadyAtOnce || status === Image.Ready ? 1 : 0
                Behavior on opacity {
                    enabled: !image.wasReadyAtOnce
                    NumberAnimation { duration: 350 }
                }
            }
            AppIcon {
                objectName: "gridTileError"
                anchors.centerIn: parent
                visible: image.status === Image.Error
                codePoint: 0xE0E1
                size: 80
                color: AppTheme.error
            }
        }
    }

    Component {
        id: tileLabel
        Text {
            objectName: "gridTileLabel"
            text: FileViews.extensionLabel(tile.name, Texts.fileSources.fileBadge)
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            maximumLineCount: 1
            font.pixelSize: AppTheme.titleLarge.pixelSize
            font.weight: Font.Bold
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 1
            color: AppTheme.primary
        }
    }
}

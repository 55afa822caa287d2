import QtQuick
import Zarvelo

// The square of a file: a preview of an image (decoded small, off the window's thread) or
// a card with its extension label. `path` and `version` may be undefined.
Item {
    id: thumbnail
    property var path: undefined
    property string fileType: "other"
    property var background: undefined
    property bool filePreviews: true
    property real size: 50
    property var version: undefined

    readonly property color boxColor: background !== undefined && background !== null
                                      ? background : AppTheme.tintedSurface(3)
    readonly property bool preview: FileViews.showsPreview(filePreviews, path, fileType)
    readonly property string label: FileViews.extensionLabel(path, Texts.fileSources.fileBadge)
    readonly property int decodeWidth: FileViews.thumbnailDecodeWidth(
        size, Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1)

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    Loader {
        anchors.fill: parent
        sourceComponent: thumbnail.preview ? previewBox : labelCard
    }

    Component {
        id: previewBox
        Item {
            objectName: "thumbnailPreview"
            ElevationShadow {
                anchors.fill: parent
                visible: image.status === Image.Ready
                opacity: image.opacity
            }
            Rectangle {
                anchors.fill: parent
                color: thumbnail.boxColor
                visible: image.status === Image.Ready
                opacity: image.opacity
            }
            Image {
                id: image
                objectName: "thumbnailImage"
                anchors.fill: parent
                asynchronous: true
                source: FileViews.imageSource(thumbnail.path, thumbnail.decodeWidth, thumbnail.version)
                fillMode: Image.PreserveAspectCrop
                horizontalAlignment: Image.AlignHCenter
                verticalAlignment: Image.AlignVCenter
                smooth: true
                clip: true
                // A cached image is there at once and shows without a fade.
                property bool wasReadyAtOnce: false
                Component.onCompleted: wasReadyAtOnce = status === Image.Ready
                opacity: wasReadyAtOnce || status === Image.Ready ? 1 : 0
                Behavior on opacity {
                    enabled: !image.wasReadyAtOnce
                    NumberAnimation { duration: 350 }
                }
            }
            AppIcon {
                objectName: "thumbnailError"
                anchors.centerIn: parent
                visible: image.status === Image.Error
                codePoint: 0xE0E1
                size: 40
                color: AppTheme.error
            }
        }
    }

    Component {
        id: labelCard
        Item {
            objectName: "thumbnailLabel"
            ElevationShadow { anchors.fill: parent; radius: 5 }
            Rectangle {
                anchors.fill: parent
                radius: 5
                color: thumbnail.boxColor
                border.width: 1
                border.color: Qt.alpha(AppTheme.primary, AppTheme.dark ? 0.22 : 0.14)
                clip: true
                Text {
                    objectName: "thumbnailLabelText"
                    anchors.fill: parent
                    anchors.margins: 5
                    text: thumbnail.label
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    maximumLineCount: 1
                    font.pixelSize: 20
                    font.weight: Font.Bold
                    // Long labels shrink a pixel at a time until they fit.
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 1
                    color: AppTheme.primary
                }
            }
        }
    }
}

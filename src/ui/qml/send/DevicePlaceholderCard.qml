import QtQuick
import Zarvelo

// The skeleton of a device card, shown while no target is listed or a scan runs; a light
// band sweeps over it while scanning.
Item {
    id: placeholder
    property bool scanning: false
    implicitHeight: frame.implicitHeight + 10

    Item {
        id: clipBox
        x: 16
        width: parent.width - 32
        height: frame.implicitHeight
        clip: true

        DeviceCardFrame {
            id: frame
            anchors.fill: parent
            iconCodePoint: 0xE163
            color: Qt.alpha(AppTheme.surfaceContainerHighest, 0.3)
            iconColor: Qt.alpha(AppTheme.onSurfaceVariant, 0.07)
            title: LabelChip {
                text: "PC, Mac, Windows"
                fontSize: 28
                color: Qt.alpha(AppTheme.onSurfaceVariant, 0.07)
                textColor: "transparent"
            }
            body: Flow {
                width: parent ? parent.width : 0
                spacing: 10
                LabelChip {
                    text: "Windows"
                    color: Qt.alpha(AppTheme.onSurfaceVariant, 0.07)
                    textColor: "transparent"
                }
                LabelChip {
                    text: "192.168.0.1"
                    color: Qt.alpha(AppTheme.onSurfaceVariant, 0.07)
                    textColor: "transparent"
                }
            }
        }

        // The shimmer: a white band from the top-left corner towards the middle of the
        // right edge, 3 s per pass.
        Rectangle {
            id: band
            objectName: "placeholderShimmer"
            visible: placeholder.scanning
            width: clipBox.width * 0.4
            height: clipBox.height * 3
            rotation: 20
            y: -clipBox.height
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: "transparent" }
                GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.3) }
                GradientStop { position: 1.0; color: "transparent" }
            }
            NumberAnimation on x {
                running: placeholder.scanning && placeholder.visible
                from: -band.width
                to: clipBox.width
                duration: 3000
                loops: Animation.Infinite
            }
        }
    }
}

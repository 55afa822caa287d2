import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Zarvelo

// The refresh button of the device lists. It stays pressable during a scan, since the
// scan it starts is a forced one that the running scan does not cover. The owner starts
// the manual scan in `onClicked`, without waiting for it.
ToolButton {
    id: button
    property bool scanning: false

    objectName: "scanRefreshButton"
    implicitWidth: 48
    implicitHeight: 48
    ToolTip.visible: hovered
    ToolTip.text: Texts.sendPage.refresh

    contentItem: Item {
        implicitWidth: 24
        implicitHeight: 24
        AppIcon {
            anchors.centerIn: parent
            visible: !button.scanning
            codePoint: 0xE514
            color: AppTheme.onSurfaceVariant
        }
        Item {
            id: spinner
            objectName: "scanRefreshSpinner"
            anchors.centerIn: parent
            width: 24
            height: 24
            visible: button.scanning
            Shape {
                x: 4; y: 4
                width: 16; height: 16
                ShapePath {
                    strokeColor: AppTheme.primary
                    strokeWidth: 3
                    capStyle: ShapePath.RoundCap
                    fillColor: "transparent"
                    PathAngleArc {
                        centerX: 8; centerY: 8
                        radiusX: 6.5; radiusY: 6.5
                        startAngle: -90
                        sweepAngle: 270
                    }
                }
            }
            RotationAnimator on rotation {
                from: 0; to: 360
                duration: 1000
                loops: Animation.Infinite
                running: spinner.visible
            }
        }
    }
}

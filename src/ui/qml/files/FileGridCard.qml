import QtQuick
import Zarvelo

// A grid tile in a rounded, outlined card that reacts to a tap and, when `longPressable`,
// to a long press. The tile's fields are set through `tile`.
Item {
    id: card
    property alias tile: tile
    property bool longPressable: false
    signal tapped()
    signal longPressed()

    implicitWidth: 120
    implicitHeight: 150

    ElevationShadow {
        anchors.fill: face
        radius: 16
        blur: 8
    }
    Rectangle {
        id: face
        anchors.fill: parent
        anchors.margins: 6
        radius: 16
        color: AppTheme.tintedSurface(3)
        border.width: 1
        border.color: Qt.alpha(AppTheme.primary, AppTheme.dark ? 0.22 : 0.14)
        clip: true

        FileGridTile {
            id: tile
            anchors.fill: parent
            anchors.margins: 1
            radius: 15
        }
        // The ink layer over the whole tile.
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: AppTheme.onSurface
            opacity: touch.pressed ? 0.12 : touch.containsMouse ? 0.06 : 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
        }
        MouseArea {
            id: touch
            objectName: "fileGridCardTouch"
            anchors.fill: parent
            hoverEnabled: true
            pressAndHoldInterval: 500
            property bool held: false
            onPressed: held = false
            onPressAndHold: if (card.longPressable) { held = true; card.longPressed() }
            onClicked: if (!held) card.tapped()
        }
    }
}

import QtQuick
import QtQuick.Controls
import Zarvelo

// The shape of a device card and of its placeholder: icon, title, body, optional trailing
// icon and a large faint watermark behind the content. The whole card is the tap target
// when it is tappable.
Item {
    id: frame
    property var iconGlyph: null
    property int iconCodePoint: 0
    property color color: AppTheme.surfaceContainer
    property color iconColor: AppTheme.onSurface
    property int trailingCodePoint: 0
    property color trailingColor: AppTheme.onSurface
    property bool tappable: false
    property int watermarkCodePoint: 0
    property alias title: titleSlot.data
    property alias body: bodySlot.data
    signal tapped()

    implicitHeight: Math.max(content.implicitHeight, iconItem.height + 10) + 10 + 10
    implicitWidth: 300

    // Elevation 8 for a card that reacts, flat otherwise.
    Rectangle {
        visible: frame.tappable
        anchors.fill: card
        anchors.topMargin: 3
        anchors.bottomMargin: -3
        radius: 16
        color: Qt.alpha(AppTheme.shadow, AppTheme.dark ? 0.35 : 0.12)
    }

    Rectangle {
        id: card
        anchors.fill: parent
        radius: 16
        clip: true
        color: frame.color
        border.width: frame.tappable ? 1 : 0
        border.color: Qt.alpha(AppTheme.primary, AppTheme.dark ? 0.22 : 0.14)

        AppIcon {
            visible: frame.watermarkCodePoint > 0
            codePoint: frame.watermarkCodePoint
            size: 200
            mirrored: true
            color: Qt.alpha(AppTheme.primary, AppTheme.dark ? 0.08 : 0.045)
            y: -5
            x: frame.LayoutMirroring.enabled ? -5 : parent.width - width + 5
            width: 200; height: 200
        }

        AppIcon {
            id: iconItem
            x: frame.LayoutMirroring.enabled ? parent.width - width - 16 : 16
            y: 10
            width: 40; height: 40
            size: 40
            glyph: frame.iconGlyph !== null ? frame.iconGlyph : (frame.iconCodePoint > 0 ? Icons.icon(frame.iconCodePoint) : null)
            color: frame.iconColor
        }

        Column {
            id: content
            anchors.left: parent.left
            anchors.leftMargin: 16 + 40 + 10
            anchors.right: parent.right
            anchors.rightMargin: 10
            y: 10
            Item {
                width: parent.width
                height: Math.max(titleSlot.childrenRect.height, trailing.visible ? trailing.height : 0)
                Item {
                    id: titleSlot
                    anchors.left: parent.left
                    anchors.right: trailing.visible ? trailing.left : parent.right
                    height: childrenRect.height
                }
                AppIcon {
                    id: trailing
                    visible: frame.trailingCodePoint > 0
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    codePoint: frame.trailingCodePoint
                    color: frame.trailingColor
                }
            }
            Item {
                width: parent.width
                height: Math.max(60, bodySlot.childrenRect.height)
                Item {
                    id: bodySlot
                    width: parent.width
                    height: childrenRect.height
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }

        MouseArea {
            anchors.fill: parent
            enabled: frame.tappable
            cursorShape: frame.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: frame.tapped()
        }
    }
}

import QtQuick
import Zarvelo

// An icon with a count in a small error-coloured badge at its top end corner.
Item {
    id: badge
    property int count: 0
    property alias icon: glyph
    readonly property string label: LayoutRules.badgeLabel(count)

    implicitWidth: glyph.implicitWidth
    implicitHeight: glyph.implicitHeight

    AppIcon { id: glyph; anchors.centerIn: parent }

    Rectangle {
        id: badgeBox
        objectName: "navigationBadge"
        visible: badge.label.length > 0
        radius: 16
        color: AppTheme.error
        height: badgeText.implicitHeight + 2
        width: Math.max(height, badgeText.implicitWidth + 8)
        anchors.left: glyph.right
        anchors.leftMargin: -width + 8
        anchors.bottom: glyph.top
        anchors.bottomMargin: -height + 8
        Behavior on color { ColorAnimation { duration: 200 } }

        // A badge that shows up springs in from below and before its place.
        transform: Translate { id: slide }
        onVisibleChanged: if (visible) slideIn.restart()
        ParallelAnimation {
            id: slideIn
            NumberAnimation {
                target: slide; property: "x"; duration: 500
                from: -0.5 * badgeBox.width; to: 0
                easing.type: Easing.OutElastic; easing.period: 0.4
            }
            NumberAnimation {
                target: slide; property: "y"; duration: 500
                from: 0.9 * badgeBox.height; to: 0
                easing.type: Easing.OutElastic; easing.period: 0.4
            }
        }

        Text {
            id: badgeText
            objectName: "navigationBadgeLabel"
            anchors.centerIn: parent
            text: badge.label
            textFormat: Text.PlainText
            color: AppTheme.onError
            font.pixelSize: AppTheme.labelSmall.pixelSize
            font.weight: Font.Medium
        }
    }
}

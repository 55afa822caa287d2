import QtQuick
import Zarvelo

// One feature of the welcome pages: an icon tile, then (pushed to the bottom by the free
// height) a bold title and its description.
Item {
    id: card
    property int icon: 0
    property string title: ""
    property string description: ""

    Item {
        id: shadowed
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        anchors.topMargin: 12
        anchors.bottomMargin: 36

        // A soft shadow 12 px below the card: a few widening, fading outlines stand in
        // for the blur, which the software renderer cannot draw.
        Repeater {
            model: 4
            Rectangle {
                required property int index
                x: -index * 3
                y: 12 - index * 3
                width: shadowed.width + index * 6
                height: shadowed.height + index * 6
                radius: 28 + index * 3
                color: Qt.alpha(AppTheme.shadow, (AppTheme.dark ? 0.2 : 0.1) / 4)
            }
        }

        Rectangle {
            objectName: "featureCard"
            anchors.fill: parent
            radius: 28
            // Reading the surface first re-evaluates the tint when the colours change.
            color: { AppTheme.surface; return AppTheme.tintedSurface(3) }
            border.width: 1
            border.color: Qt.alpha(AppTheme.primary, 0.25)

            Rectangle {
                id: tile
                // Anchored, so the tile keeps to the start side in right-to-left layouts.
                anchors.left: parent.left
                anchors.leftMargin: 24
                y: 24
                width: 56
                height: 56
                radius: 20
                color: AppTheme.secondaryContainer
                AppIcon {
                    anchors.centerIn: parent
                    codePoint: card.icon
                    size: 28
                    color: AppTheme.onSecondaryContainer
                }
            }

            Column {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                anchors.bottomMargin: 20
                spacing: 12
                Text {
                    objectName: "featureTitle"
                    width: parent.width
                    text: card.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: AppTheme.headlineSmall.family
                    font.pixelSize: AppTheme.headlineSmall.pixelSize
                    font.weight: Font.Bold
                    color: AppTheme.onSurface
                }
                Text {
                    width: parent.width
                    text: card.description
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: AppTheme.bodyLarge
                    lineHeight: 1.45
                    color: AppTheme.onSurfaceVariant
                }
            }
        }
    }
}

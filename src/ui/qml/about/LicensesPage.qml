import QtQuick
import QtQuick.Controls
import Zarvelo

// The components and fonts that the program ships or links, each with its licence.
Item {
    id: page
    objectName: "licensesPage"
    property QtObject model: null
    signal finished(var result)

    readonly property var content: LayoutRules.contentColumn(width, 16, 16)

    PageBackground { anchors.fill: parent }

    ListView {
        id: list
        objectName: "licensesList"
        anchors.fill: parent
        anchors.topMargin: 56
        clip: true
        model: page.model ? page.model.licenses : []
        header: Item {
            width: list.width
            height: heading.implicitHeight + 24
            Text {
                id: heading
                x: page.content.start
                y: 12
                width: page.content.width
                text: "Zarvelo" + (page.model && page.model.version ? " " + page.model.version : "")
                textFormat: Text.PlainText
                font: AppTheme.titleLarge
                color: AppTheme.onSurface
            }
        }
        delegate: Column {
            required property var modelData
            x: page.content.start
            width: page.content.width
            topPadding: 8
            bottomPadding: 8
            Text {
                width: parent.width
                text: modelData.name
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: AppTheme.titleMedium
                color: AppTheme.onSurface
            }
            Text {
                width: parent.width
                text: modelData.use
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: AppTheme.bodyMedium
                color: AppTheme.onSurfaceVariant
            }
            Text {
                width: parent.width
                text: modelData.license
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: AppTheme.bodyMedium
                color: AppTheme.primary
            }
        }
        ScrollBar.vertical: ScrollBar {}
    }

    Rectangle {
        width: parent.width
        height: 56
        color: Qt.alpha(AppTheme.surface, AppTheme.dark ? 0.93 : 0.95)
        ToolButton {
            objectName: "pageBack"
            anchors.left: parent.left
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            contentItem: AppIcon { codePoint: 0xE092; mirrored: true }
            onClicked: page.finished(undefined)
        }
        Text {
            anchors.centerIn: parent
            text: Texts.aboutPage.licenses
            textFormat: Text.PlainText
            font: AppTheme.titleLarge
            color: AppTheme.onSurface
        }
    }
}

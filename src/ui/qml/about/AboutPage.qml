import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Zarvelo

// The program's icon, name, version, copyright and links. Inside the home shell it is a
// tab; opened on its own it has its own background and a top bar with a back button.
Item {
    id: page
    objectName: "aboutPage"
    property QtObject model: null
    // The window's page opener (the licence page).
    property QtObject pages: null
    property bool standalone: false
    signal finished(var result)

    readonly property var content: LayoutRules.contentColumn(width, 0, 0)
    readonly property real sideSpace: standalone ? 16 : 0

    PageBackground { anchors.fill: parent; visible: page.standalone }

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.topMargin: page.standalone ? 56 : 0
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.DragAndOvershootBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: page.content.start + page.sideSpace
            y: 16
            width: page.content.width - 2 * page.sideSpace
            spacing: 0

            AppIconView {
                objectName: "aboutAppIcon"
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Item { width: 1; height: 16 }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Zarvelo"
                textFormat: Text.PlainText
                font: AppTheme.headlineSmall
                color: AppTheme.onSurface
            }
            Item { width: 1; height: 16 }
            Text {
                objectName: "aboutVersion"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: page.model !== null && page.model.version.length > 0
                text: page.model ? Texts.aboutPage.version(page.model.version) : ""
                textFormat: Text.PlainText
                font: AppTheme.bodyLarge
                color: AppTheme.onSurface
            }
            Text {
                objectName: "aboutCopyright"
                anchors.horizontalCenter: parent.horizontalCenter
                text: page.model ? page.model.copyright : ""
                textFormat: Text.PlainText
                font: AppTheme.bodyLarge
                color: AppTheme.onSurface
            }
            Item { width: 1; height: 8 }
            Button {
                objectName: "aboutHomeLink"
                anchors.horizontalCenter: parent.horizontalCenter
                flat: true
                font.capitalization: Font.MixedCase
                Material.foreground: AppTheme.primary
                text: page.model ? page.model.hostName : ""
                onClicked: page.model.openHomePage()
            }
            Item { width: 1; height: 16 }
            Text {
                x: 8
                width: parent.width - 16
                text: Texts.aboutPage.description
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: AppTheme.bodyMedium
                lineHeight: 1.45
                color: AppTheme.onSurfaceVariant
            }
            Item { width: 1; height: 16 }
            Text {
                objectName: "aboutPlatforms"
                x: 8
                width: parent.width - 16
                text: page.model ? page.model.platformLine : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: AppTheme.bodyMedium
                lineHeight: 1.45
                color: AppTheme.onSurfaceVariant
            }
            Item { width: 1; height: 32 }
            Flow {
                id: links
                x: 8
                width: parent.width - 16
                // Centred while the buttons fit in one row; wrapped rows start at the edge.
                leftPadding: Math.max(0, (width - licenses.implicitWidth - terms.implicitWidth
                                          - privacy.implicitWidth) / 2)
                spacing: 0
                Button {
                    id: licenses
                    objectName: "aboutLicenses"
                    flat: true
                    font.capitalization: Font.MixedCase
                    Material.foreground: AppTheme.primary
                    text: Texts.aboutPage.licenses
                    onClicked: if (page.pages) page.pages.openLicenses()
                }
                Button {
                    id: terms
                    objectName: "aboutTerms"
                    flat: true
                    font.capitalization: Font.MixedCase
                    Material.foreground: AppTheme.primary
                    text: Texts.aboutPage.termsOfUse
                    onClicked: page.model.openTermsOfUse()
                }
                Button {
                    id: privacy
                    objectName: "aboutPrivacy"
                    flat: true
                    font.capitalization: Font.MixedCase
                    Material.foreground: AppTheme.primary
                    text: Texts.aboutPage.privacyPolicy
                    onClicked: page.model.openPrivacyPolicy()
                }
            }
            Item { width: 1; height: 8 }
        }
    }

    Rectangle {
        visible: page.standalone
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
            text: Texts.aboutPage.title
            textFormat: Text.PlainText
            font: AppTheme.titleLarge
            color: AppTheme.onSurface
        }
    }
}

import QtQuick
import QtQuick.Controls
import Zarvelo

// The place of a tab whose page is not built yet: its title, centred. Opened on its own
// (the compact drawer's settings and About), it has a back button.
Item {
    id: page
    property int tabIndex: 0
    property bool standalone: false
    property QtObject home: null
    signal finished(var result)
    objectName: "emptyTabPage_" + tabIndex

    readonly property var labels: [Texts.inboxPage.title, Texts.sendPage.upload,
        Texts.devicesPage.devices, Texts.settingsPage.title, Texts.aboutPage.title]

    ToolButton {
        objectName: "pageBack"
        visible: page.standalone
        x: 4; y: 4
        contentItem: AppIcon { codePoint: 0xE092; mirrored: true }
        onClicked: page.finished(undefined)
    }
    Text {
        anchors.centerIn: parent
        text: page.labels[page.tabIndex]
        textFormat: Text.PlainText
        font.pixelSize: AppTheme.headlineSmall.pixelSize
        color: AppTheme.onSurfaceVariant
    }
}

import QtQuick
import QtQuick.Controls
import Zarvelo

// Every user setting in five cards. As a tab it is only the scrolling list under the
// shell's frame; opened on its own (the compact layout) it has its app bar with a back
// button over the page background.
Item {
    id: page
    objectName: "settingsPage"
    property QtObject settings: null
    property bool standalone: false
    signal finished(var result)

    readonly property QtObject s: settings

    PageBackground { anchors.fill: parent; visible: page.standalone }

    Item {
        id: appBar
        visible: page.standalone
        width: parent.width
        height: page.standalone ? 56 : 0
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
            text: Texts.settingsPage.title
            textFormat: Text.PlainText
            font.pixelSize: AppTheme.titleLarge.pixelSize
            color: AppTheme.onSurface
        }
    }

    Flickable {
        id: flick
        objectName: "settingsList"
        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: Math.min(500, flick.width - 32)
            x: (flick.width - width) / 2
            y: 16
            spacing: 8

            GroupCard {
                width: parent.width
                title: Texts.settingsPage.settingsGroups.inbox
                SettingsTile {
                    objectName: "settingsRow_password"
                    iconCode: page.s ? page.s.passwordIcon : 0
                    label: Texts.settingsPage.password
                    value: page.s ? page.s.passwordValue : ""
                    onTapped: page.s.openPasswordDialog()
                }
                SettingsSwitchTile {
                    objectName: "settingsRow_gridView"
                    iconCode: 0xF7C4
                    label: Texts.settingsPage.gridView
                    switchOn: page.s ? page.s.gridView : false
                    onSwitched: (value) => page.s.setSwitch("gridView", value)
                }
                SettingsSwitchTile {
                    objectName: "settingsRow_filePreviews"
                    iconCode: 0xE4E7
                    label: Texts.settingsPage.showFilePreviews
                    switchOn: page.s ? page.s.filePreviews : false
                    onSwitched: (value) => page.s.setSwitch("filePreviews", value)
                }
                SettingsSwitchTile {
                    objectName: "settingsRow_deleteSaved"
                    iconCode: 0xF0A7A
                    label: Texts.settingsPage.deleteSavedFiles
                    switchOn: page.s ? page.s.deleteSaved : false
                    onSwitched: (value) => page.s.setSwitch("deleteSaved", value)
                }
            }

            GroupCard {
                width: parent.width
                title: Texts.settingsPage.settingsGroups.upload
                SettingsSwitchTile {
                    objectName: "settingsRow_overwriteExisting"
                    iconCode: 0xF0356
                    label: Texts.settingsPage.overwriteExistingFiles
                    switchOn: page.s ? page.s.overwriteExisting : false
                    onSwitched: (value) => page.s.setSwitch("overwriteExisting", value)
                }
                SettingsSwitchTile {
                    objectName: "settingsRow_uploadInfo"
                    iconCode: 0xF1D12
                    label: Texts.settingsPage.showUploadInfo
                    switchOn: page.s ? page.s.uploadInfo : false
                    onSwitched: (value) => page.s.setSwitch("uploadInfo", value)
                }
            }

            GroupCard {
                width: parent.width
                title: Texts.settingsPage.settingsGroups.network
                SettingsTile {
                    objectName: "settingsRow_deviceName"
                    iconCode: 0xF04B6
                    label: Texts.settingsPage.deviceName
                    value: page.s ? page.s.deviceName : ""
                    onTapped: page.s.editDeviceName()
                }
                SettingsTile {
                    objectName: "settingsRow_portAndDiscovery"
                    iconCode: 0xF0542
                    label: Texts.settingsPage.portAndDiscovery
                    value: page.s ? page.s.portText : ""
                    onTapped: page.s.editNetworkSettings()
                }
                SettingsSwitchTile {
                    objectName: "settingsRow_hideUnpaired"
                    iconCode: 0xE6BE
                    label: Texts.settingsPage.hideUnpairedDevices
                    switchOn: page.s ? page.s.hideUnpaired : false
                    onSwitched: (value) => page.s.setSwitch("hideUnpaired", value)
                }
                SettingsSwitchTile {
                    objectName: "settingsRow_blockUnpaired"
                    iconCode: 0xE0E1
                    label: Texts.settingsPage.blockPairingRequests
                    switchOn: page.s ? page.s.blockUnpaired : false
                    onSwitched: (value) => page.s.setSwitch("blockUnpaired", value)
                }
                SettingsTile {
                    objectName: "settingsRow_diagnostics"
                    iconCode: 0xF0A60
                    label: Texts.settingsPage.networkLogAndInfo
                    onTapped: page.s.openDiagnostics()
                }
            }

            GroupCard {
                width: parent.width
                title: Texts.settingsPage.settingsGroups.colorsAndUi
                SettingsTile {
                    objectName: "settingsRow_language"
                    iconCode: 0xE67B
                    label: Texts.settingsPage.language
                    value: page.s ? page.s.languageValue : ""
                    onTapped: page.s.openLanguageDialog()
                }
                SettingsTile {
                    objectName: "settingsRow_theme"
                    iconCode: 0xE108
                    label: Texts.settingsPage.theme
                    value: page.s ? page.s.themeLabel : ""
                    onTapped: page.s.cycleThemeMode()
                    ThemeModeChoice {
                        mode: page.s ? page.s.themeMode : 0
                        onChosen: (mode) => page.s.chooseThemeMode(mode)
                    }
                }
                SettingsTile {
                    objectName: "settingsRow_accentColor"
                    iconCode: 0xE46B
                    label: Texts.settingsPage.accentColor
                    value: page.s ? page.s.accentLabel : ""
                    onTapped: page.s.openColorDialog()
                    Item {
                        width: 56; height: 56
                        Rectangle {
                            anchors.centerIn: parent
                            width: 50; height: 50; radius: 25
                            color: Qt.alpha("black", 0.12)
                            y: 2
                        }
                        Rectangle {
                            objectName: "accentSwatch"
                            anchors.centerIn: parent
                            width: 48; height: 48; radius: 24
                            color: page.s ? page.s.accentSwatch : "transparent"
                            border.width: 1
                            border.color: AppTheme.outlineVariant
                        }
                    }
                }
            }

            GroupCard {
                width: parent.width
                title: Texts.settingsPage.settingsGroups.application
                SettingsSwitchTile {
                    objectName: "settingsRow_autostart"
                    visible: page.s ? page.s.desktop : false
                    height: visible ? implicitHeight : 0
                    iconCode: 0xF0787
                    label: Texts.settingsPage.autostart
                    switchOn: page.s ? page.s.autostart : false
                    onSwitched: (value) => page.s.setSwitch("autostart", value)
                }
                SettingsSwitchTile {
                    objectName: "settingsRow_closeToTray"
                    visible: page.s ? page.s.desktop : false
                    height: visible ? implicitHeight : 0
                    iconCode: 0xF054C
                    label: Texts.settingsPage.keepRunningInBackground
                    switchOn: page.s ? page.s.closeToTray : false
                    onSwitched: (value) => page.s.setSwitch("closeToTray", value)
                }
                SettingsTile {
                    objectName: "settingsRow_showWelcome"
                    iconCode: page.LayoutMirroring.enabled ? 0xF0E47 : 0xF0E46
                    label: Texts.settingsPage.showWelcomeAgain
                    onTapped: page.s.showWelcomeAgain()
                }
                SettingsTile {
                    objectName: "settingsRow_feedback"
                    iconCode: 0xF0369
                    label: Texts.settingsPage.sendFeedback
                    onTapped: page.s.sendFeedback()
                }
                SettingsTile {
                    objectName: "settingsRow_homepage"
                    iconCode: 0xF059F
                    label: Texts.settingsPage.homepage
                    onTapped: page.s.openHomepage()
                }
            }
        }
    }
}

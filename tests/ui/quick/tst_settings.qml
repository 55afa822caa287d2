import QtQuick
import QtTest
import Zarvelo

// The settings page and its dialogs on the real view models, settings in memory.
Item {
    id: window
    width: 1000
    height: 720

    Root {
        id: root
        width: 1000
        height: window.height
        title: "Zarvelo"
        navigator: fixture.navigator
        home: fixture.home
        dropTarget: fixture.dropTarget
        settings: fixture.settings
    }

TestCase {
    id: test
    name: "Settings"
    when: windowShown

    function init() {
        fixture.navigator.closeRoutesToFirst()
        fixture.navigator.closeToast()
        fixture.home.changeHomeTab(3)
        find("settingsList").contentY = 0
    }

    function find(name) {
        var item = null
        tryVerify(function() { item = findChild(root, name); return item !== null && item.visible },
                  3000, "no visible item named " + name)
        // A dialog that has just opened settles its size before it takes taps.
        wait(50)
        return item
    }

    // A row further down the list is scrolled into view before it is tapped.
    function row(name) {
        var item = find(name)
        var list = find("settingsList")
        var at = item.mapToItem(list.contentItem, 0, 0)
        list.contentY = Math.max(0, Math.min(at.y - 16, list.contentHeight - list.height))
        wait(50)
        return item
    }

    function typeText(text) {
        for (var i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    function gone(name) {
        tryVerify(function() { return findChild(root, name) === null }, 3000, name + " is still open")
    }

    function test_theSwitchRowsWriteTheirSettings() {
        mouseClick(find("settingsRow_gridView_switch"))
        tryVerify(function() { return fixture.storedValue("grid_view") === "false" })
        compare(fixture.storedValue("upload_grid_view"), "false")
        // A tap on the row beside the switch flips it too.
        mouseClick(row("settingsRow_blockUnpaired"), 30, 20)
        tryVerify(function() { return fixture.storedValue("block_unpaired") === "true" })
    }

    function test_enterInTheRangeFieldSavesAndCloses() {
        mouseClick(find("settingsRow_portAndDiscovery"))
        var range = find("rangeField")
        // The firewall layer here has nothing to offer, so neither does the dialog.
        var link = findChild(root, "firewallLink")
        verify(link !== null && !link.visible)
        range.forceActiveFocus()
        range.selectAll()
        keyClick(Qt.Key_Delete)
        typeText("192.168.0.1-99")
        keyClick(Qt.Key_Return)
        gone("networkSettingsDialog")
        tryVerify(function() { return fixture.storedValue("scan_ip_range") === "\"192.168.0.1-99\"" })
        compare(fixture.storedValue("port"), "49284")
    }

    function test_cancelWritesNothing() {
        mouseClick(find("settingsRow_portAndDiscovery"))
        var port = find("portField")
        port.forceActiveFocus()
        port.selectAll()
        typeText("1234")
        mouseClick(find("scanSwitchRow_switch"))
        mouseClick(find("dialogCancel"))
        gone("networkSettingsDialog")
        compare(fixture.storedValue("full_net_scan"), "")
        compare(fixture.settings.portText, "49284")
    }

    function test_thePortFieldTakesOnlyDigits() {
        mouseClick(find("settingsRow_portAndDiscovery"))
        var port = find("portField")
        port.forceActiveFocus()
        port.selectAll()
        typeText("12a3-")
        compare(port.text, "123")
        mouseClick(find("dialogCancel"))
        gone("networkSettingsDialog")
    }

    function test_thePasswordDialogStoresAPinAndOkWaitsForText() {
        mouseClick(find("settingsRow_password"))
        var ok = find("dialogOk")
        mouseClick(find("lockSwitchRow_switch"))
        verify(!ok.enabled)
        var field = find("passwordField")
        field.forceActiveFocus()
        typeText("4711")
        verify(ok.enabled)
        mouseClick(ok)
        gone("passwordDialog")
        tryVerify(function() { return fixture.storedValue("password_num") === "true" })
        compare(fixture.settings.passwordValue, "\u2022\u2022\u2022\u2022\u2022\u2022")

        // Turning the lock off removes it again.
        mouseClick(find("settingsRow_password"))
        mouseClick(find("lockSwitchRow_switch"))
        mouseClick(find("dialogOk"))
        gone("passwordDialog")
        tryVerify(function() { return fixture.storedValue("password_hash") === "" })
    }

    function test_aSwatchIsWrittenAtOnceAndCancelRestoresTheOpeningsColour() {
        mouseClick(row("settingsRow_accentColor"))
        mouseClick(find("swatch_0"))
        tryVerify(function() { return fixture.storedValue("primary_color") !== "" })
        compare(fixture.settings.accentLabel, "Custom")
        mouseClick(find("swatch_5"))
        mouseClick(find("dialogCancel"))
        gone("colorDialog")
        tryVerify(function() { return fixture.storedValue("primary_color") === "" })
        compare(fixture.settings.accentLabel, "Dynamic")
    }

    function test_theThemeSegmentsChooseTheMode() {
        row("settingsRow_theme")
        mouseClick(find("themeSegment_dark"))
        tryVerify(function() { return fixture.storedValue("theme_mode") === "\"dark\"" })
        compare(fixture.settings.themeMode, 2)
    }
}
}

import QtQuick
import QtTest
import Zarvelo

// The window's frame on the real view models: message bars, sheets, dialogs, the home
// shell's two layouts and a drop while a sheet is open.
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
    }

TestCase {
    id: test
    name: "Frame"
    when: windowShown

    SignalSpy { id: results; target: fixture; signalName: "resultArrived" }
    SignalSpy { id: drops; target: fixture.dropTarget; signalName: "dropHandled" }

    function init() {
        fixture.navigator.closeRoutesToFirst()
        fixture.navigator.closeToast()
        results.clear()
        root.width = 1000
        waitForRendering(root)
    }

    function find(name) {
        var item = findChild(root, name)
        verify(item !== null, "no item named " + name)
        return item
    }

    function closeWith(frame, buttonName) {
        fixture.openFrame(frame)
        var button = null
        tryVerify(function() { button = findChild(root, buttonName); return button !== null && button.visible })
        waitForRendering(root)
        mouseClick(button)
        results.wait()
        return fixture.lastResult
    }

    function test_twoBarsInARowLeaveOnlyTheSecond() {
        fixture.navigator.showInfoToast("First notice")
        fixture.navigator.showErrorToast("Second notice")
        var bar = find("messageBar")
        verify(bar.visible)
        compare(find("messageBarText").text, "Second notice")
        verify(find("messageBarClose").visible)
        compare(fixture.navigator.toastError, true)
    }

    function test_aTapBesideASheetGivesNone() {
        fixture.openFrame("notice")
        var panel = null
        tryVerify(function() { panel = findChild(root, "sheetPanel"); return panel !== null })
        waitForRendering(root)
        // The panel is at most 440 px wide and centred: the left edge is beside it.
        verify(panel.width <= 440)
        mouseClick(root, 20, 200)
        results.wait()
        compare(fixture.lastResult, "none")
        compare(fixture.navigator.depth, 0)
    }

    function test_dialogResults_data() {
        return [
            { tag: "confirm cancel", frame: "confirm", button: "dialogCancel", result: "false" },
            { tag: "confirm ok", frame: "confirm", button: "dialogOk", result: "true" },
            { tag: "overwrite yes", frame: "message", button: "dialogYes", result: "true" },
            { tag: "overwrite no", frame: "message", button: "dialogNo", result: "false" },
            { tag: "overwrite cancel", frame: "message", button: "dialogCancel", result: "none" },
            { tag: "text cancel", frame: "textInput", button: "dialogCancel", result: "none" },
            { tag: "text ok", frame: "textInput", button: "dialogOk", result: "Desk" },
            { tag: "notice button", frame: "notice", button: "noticeButton", result: "true" },
        ]
    }

    function test_dialogResults(data) {
        compare(closeWith(data.frame, data.button), data.result)
        compare(fixture.navigator.depth, 0)
    }

    function test_textInputGivesTheTextWithoutSurroundingBlanks() {
        fixture.openFrame("textInput")
        var field = null
        tryVerify(function() { field = findChild(root, "textInputField"); return field !== null })
        // The field has the keys from the start: typing and Enter need no click.
        tryVerify(function() { return field.activeFocus })
        keySequence(StandardKey.SelectAll)
        for (var c of "  Living room  ") keyClick(c)
        keyClick(Qt.Key_Return)
        results.wait()
        compare(fixture.lastResult, "Living room")
    }

    function test_nothingBehindADialogTakesInput() {
        var target = fixture.home.currentTab === 2 ? 1 : 2
        var before = fixture.home.currentTab
        var behind = find("navDestination_" + target)
        fixture.openFrame("textInput")
        var field = null
        tryVerify(function() { field = findChild(root, "textInputField"); return field !== null && field.activeFocus })
        waitForRendering(root)
        var at = behind.mapToItem(root, behind.width / 2, behind.height / 2)
        mouseMove(root, at.x, at.y)
        verify(!behind.hovered, "no hover reaches the window behind")
        mouseClick(root, at.x, at.y, Qt.RightButton)
        mouseWheel(root, at.x, at.y, 0, -120)
        compare(fixture.navigator.depth, 1)
        // Tab walks the dialog's controls and never leaves it.
        for (var i = 0; i < 6; ++i) {
            keyClick(Qt.Key_Tab)
            var focused = root.Window.activeFocusItem
            var inside = false
            for (var p = focused; p; p = p.parent)
                if (p.objectName === "route_dialog") inside = true
            verify(inside, "Tab left the dialog for " + focused)
        }
        keyClick(Qt.Key_Escape)
        tryCompare(fixture.navigator, "depth", 0)
        compare(fixture.home.currentTab, before)
        mouseClick(root, at.x, at.y)
        tryCompare(fixture.home, "currentTab", target, 3000, "with the dialog gone the same click goes through")
    }

    function test_textButtonsKeepTheCatalogueCase() {
        fixture.openFrame("message")
        var yes = null
        tryVerify(function() { yes = findChild(root, "dialogYes"); return yes !== null })
        compare(yes.text, "Yes")
        compare(yes.font.capitalization, Font.MixedCase)
        compare(find("dialogNo").font.capitalization, Font.MixedCase)
    }

    function test_theShellAt699And700Pixels() {
        root.width = 699
        waitForRendering(root)
        verify(find("bottomBar").visible)
        verify(!find("sidePanel").visible)
        verify(findChild(root, "bottomDestination_2") !== null)
        verify(findChild(root, "bottomDestination_3") === null)

        root.width = 700
        waitForRendering(root)
        verify(!find("bottomBar").visible)
        verify(find("sidePanel").visible)
        for (var i = 0; i < 5; ++i)
            verify(find("navDestination_" + i).visible)
    }

    function test_theUnreadBadge_data() {
        return [
            { tag: "none", count: 0, shown: false, label: "" },
            { tag: "99", count: 99, shown: true, label: "99" },
            { tag: "100", count: 100, shown: true, label: "99+" },
        ]
    }

    function test_theUnreadBadge(data) {
        fixture.setUnread(data.count)
        waitForRendering(root)
        var badge = find("navDestination_0")
        var label = findChild(badge, "navigationBadgeLabel")
        compare(label.parent.visible, data.shown)
        compare(label.text, data.label)
    }

    function test_compactLayoutLeavesSettingsForTheInbox() {
        fixture.home.changeHomeTab(4)
        root.width = 699
        tryCompare(fixture.home, "currentTab", 0)
        root.width = 1000
        wait(50)
        compare(fixture.home.currentTab, 0)
    }

    function test_enteringSendFromAnotherTabScans() {
        fixture.home.changeHomeTab(0)
        var before = fixture.quickScans
        mouseClick(find("navDestination_1"))
        compare(fixture.quickScans, before + 1)
        mouseClick(find("navDestination_1"))
        compare(fixture.quickScans, before + 1)
    }

    function test_serverDownOffersTheRestart() {
        fixture.finishStartup()
        fixture.setServerRunning(false)
        waitForRendering(root)
        var error = find("navDestinationError")
        verify(error.visible)
        mouseClick(error)
        var button = null
        tryVerify(function() { button = findChild(root, "noticeButton"); return button !== null })
        waitForRendering(root)
        mouseClick(button)
        tryCompare(fixture.home, "serverDown", false)
        tryCompare(fixture.navigator, "toastMessage", "Server restarted")
    }

    function test_aDropWhileASheetIsOpenClosesItAndShowsTheSend() {
        fixture.home.changeHomeTab(2)
        fixture.openFrame("notice")
        tryCompare(fixture.navigator, "depth", 1)
        var folder = fixture.makeDropTree()
        fixture.dropTarget.dropUrls(["file://" + folder])
        drops.wait(5000)
        compare(fixture.selectedCount, 2)
        compare(fixture.navigator.depth, 0)
        compare(fixture.home.currentTab, 1)
        results.wait()
        compare(fixture.lastResult, "none")
    }
}
}

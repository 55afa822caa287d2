import QtQuick
import QtTest
import Zarvelo

// The views of a transfer on the window's port: the password prompt, the cancel sheet,
// the summary and the quick options.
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
    name: "Transfer"
    when: windowShown

    SignalSpy { id: results; target: fixture; signalName: "resultArrived" }

    function init() {
        fixture.navigator.closeRoutesToFirst()
        fixture.setReceiveSession(false)
        results.clear()
    }

    function find(name) {
        var item = null
        tryVerify(function() { item = findChild(root, name); return item !== null && item.visible },
                  3000, "no visible item named " + name)
        return item
    }

    // A view once its layout and entrance have settled, so a click lands where it shows.
    function settled(name) {
        var item = find(name)
        wait(350)
        return item
    }

    function test_thePromptAnswersWhatWasTypedOrNoneForCancel_data() {
        return [
            { tag: "empty OK", typed: "", button: "dialogOk", pin: false, result: "\"\"" },
            { tag: "spaces kept", typed: " pass word ", button: "dialogOk", pin: false, result: "\" pass word \"" },
            { tag: "Enter", typed: "secret", button: "", pin: false, result: "\"secret\"" },
            { tag: "cancel", typed: "secret", button: "dialogCancel", pin: false, result: "none" },
            { tag: "pin drops letters", typed: "12ab3-4", button: "dialogOk", pin: true, result: "\"1234\"" },
        ]
    }
    function test_thePromptAnswersWhatWasTypedOrNoneForCancel(data) {
        fixture.askPassword("Phone is locked", false, data.pin)
        var field = find("passwordField")
        compare(find("passwordMessage").text, "Phone is locked")
        compare(field.echoMode, TextInput.Password)
        tryVerify(function() { return field.activeFocus }, 3000, "the field has the keys at opening")
        for (var c of data.typed) keyClick(c)
        if (data.button === "")
            keyClick(Qt.Key_Return)
        else
            mouseClick(settled(data.button))
        results.wait()
        compare(fixture.lastResult, data.result)
        compare(fixture.navigator.depth, 0)
    }

    function test_aRepeatedPromptShowsItsMessageAsAnErrorAndKeepsTextWhenShown() {
        fixture.askPassword("Incorrect password. Try again.", true, false)
        var field = find("passwordField")
        verify(Qt.colorEqual(find("passwordMessage").color, AppTheme.error))
        field.insert(0, "abc")
        mouseClick(settled("passwordVisibility"))
        compare(field.echoMode, TextInput.Normal)
        compare(field.text, "abc")
        // A tap beside the dialog is no answer.
        mouseClick(root, 10, 10)
        results.wait()
        compare(fixture.lastResult, "none")
    }

    function test_theCancelSheetConfirmsARunningTransfer() {
        fixture.setReceiveSession(true)
        fixture.openCancelSheet("Phone")
        compare(find("sheetTitle").text, "Phone")
        mouseClick(settled("cancelTransferConfirm"))
        results.wait()
        compare(fixture.lastResult, "true")
    }

    function test_theCancelSheetClosesItselfWhenItsSessionEnds() {
        fixture.setReceiveSession(true)
        fixture.openCancelSheet("Phone")
        find("cancelTransferConfirm")
        fixture.setReceiveSession(false)
        results.wait()
        compare(fixture.lastResult, "none")
        compare(fixture.navigator.depth, 0)

        // A session that is not there (never was, or already gone) closes it at once.
        results.clear()
        fixture.openCancelSheet("Laptop", "no-such-send")
        results.wait()
        compare(fixture.lastResult, "none")
    }

    function test_theSummaryShowsItsLinesAndClears() {
        fixture.showSendSummary("Phone", 1, 0, 2097152, 4000)
        compare(find("sendSummaryUploaded").text, "1 file uploaded successfully")
        compare(findChild(root, "sendSummaryFailed").visible, false)
        compare(find("sendSummaryDetails").text, "Size: 2.0 MB\nTime: 4s\nSpeed: 512 KB/s")
        mouseClick(settled("sendSummaryClear"))
        results.wait()
        compare(fixture.lastResult, "true")
    }

    function test_quickOptionsWriteTheSettingsAtOnceAndFollowThem() {
        fixture.setUploadSettings(false, true)
        fixture.openQuickOptions()
        var overwrite = settled("quickOverwrite")
        compare(find("quickOverwriteSwitch").checked, false)
        mouseClick(overwrite, 40, overwrite.height / 2)
        tryVerify(function() { return fixture.setting("overwriteExisting") })
        mouseClick(find("quickUploadInfoSwitch"))
        tryVerify(function() { return !fixture.setting("uploadInfo") })
        compare(find("quickUploadInfoSwitch").checked, false)
        // A change made elsewhere shows here.
        fixture.setUploadSettings(false, true)
        tryCompare(find("quickOverwriteSwitch"), "checked", false)
        tryCompare(find("quickUploadInfoSwitch"), "checked", true)
        mouseClick(find("quickOptionsClose"))
        tryCompare(fixture.navigator, "depth", 0)
    }
}
}

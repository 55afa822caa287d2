import QtQuick
import QtTest
import Zarvelo

// The pairing request page on the real device views: the answer each way of leaving
// gives, what approval stores, and its two sizes.
Item {
    id: window
    width: 1000
    height: 720

    Root {
        id: root
        anchors.fill: parent
        title: "Zarvelo"
        navigator: fixture.navigator
        home: fixture.home
        dropTarget: fixture.dropTarget
        devices: fixture.devicesFixture.devices
    }

TestCase {
    name: "PairingRequestPage"
    when: windowShown
    readonly property QtObject devices: fixture.devicesFixture

    function init() {
        fixture.navigator.closeRoutesToFirst()
        // An earlier test's bar would lie over the low page's buttons.
        fixture.navigator.closeToast()
        window.height = 720
        // Closed routes leave their views to a deferred delete; let them go, so that the
        // names found below are the open page's.
        wait(50)
    }

    function openPage(alias) {
        devices.openPairingRequest(alias)
        var page = null
        tryVerify(function() { page = findChild(root, "pairingRequestPage"); return page !== null && page.visible })
        waitForRendering(root)
        return page
    }

    function press(name) {
        var item = null
        tryVerify(function() { item = findChild(root, name); return item !== null && item.visible })
        // Positions settle with the next frame.
        waitForRendering(root)
        mouseClick(item)
    }

    function test_approveStoresThenAnswersYes() {
        var page = openPage("Phone")
        compare(findChild(page, "pairingName").text, "Phone")
        press("pairingApprove")
        tryCompare(devices, "pairAnswer", "true")
        verify(devices.favoriteNames.indexOf("Phone") >= 0)
        tryCompare(fixture.navigator, "depth", 0)
        compare(fixture.navigator.toastMessage, "Paired with Phone")
    }

    function test_everyOtherWayOutAnswersNo_data() {
        return [ { tag: "decline" }, { tag: "back" }, { tag: "escape" }, { tag: "closed by a drop" } ]
    }

    function test_everyOtherWayOutAnswersNo(data) {
        openPage("Tablet")
        if (data.tag === "decline") press("pairingDecline")
        else if (data.tag === "back") press("pairingBack")
        else if (data.tag === "escape") keyClick(Qt.Key_Escape)
        else fixture.navigator.closeRoutesToFirst()
        tryCompare(devices, "pairAnswer", "false")
        tryCompare(fixture.navigator, "depth", 0)
        verify(devices.favoriteNames.indexOf("Tablet") < 0)
    }

    function test_theAdvancedChoicesAreWhatApprovalStores() {
        var page = openPage("Camera")
        press("pairingAdvanced")
        press("favoriteEditName")
        var field = findChild(root, "favoriteNameField")
        field.selectAll()
        field.forceActiveFocus()
        keyClick(Qt.Key_Delete)
        for (var c of "Garden cam") keyClick(c)
        press("favoriteAllowUpload")
        press("dialogOk")
        tryCompare(findChild(page, "pairingName"), "text", "Garden cam")
        press("pairingApprove")
        tryCompare(devices, "pairAnswer", "true")
        var names = devices.favoriteNames
        var stored = devices.favorite(names.indexOf("Garden cam"))
        compare(stored.editedAlias, "Garden cam")
        compare(stored.allowUpload, false)
        compare(stored.allowOverwrite, true)
    }

    function test_buttonColoursAndTheCompactThreshold() {
        var page = openPage("Watch")
        compare(String(findChild(findChild(page, "pairingApprove"), "answerBackground").color), "#4caf50")
        compare(String(findChild(findChild(page, "pairingDecline"), "answerBackground").color), "#f44336")
        window.height = 606
        tryCompare(page, "compact", false)
        compare(findChild(page, "pairingApprove").height, 100)
        window.height = 605
        tryCompare(page, "compact", true)
        compare(findChild(page, "pairingApprove").height, 70)
        waitForRendering(root)
        mouseClick(findChild(page, "pairingDecline"))
        tryCompare(devices, "pairAnswer", "false")
    }
}
}

import QtQuick
import QtTest
import Zarvelo

// The devices tab and its dialogs on the real device views: the empty state, deleting
// with confirmation, reordering by the handle, adding a nearby device and an address.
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
    name: "DevicesPage"
    when: windowShown
    readonly property QtObject devices: fixture.devicesFixture

    function init() {
        fixture.navigator.closeRoutesToFirst()
        devices.clearCalls()
        fixture.home.changeHomeTab(2)
        // Closed routes leave their views to a deferred delete; let them go.
        wait(50)
        waitForRendering(root)
    }

    function find(name) {
        var item = null
        tryVerify(function() { item = findChild(root, name); return item !== null && item.visible }, 3000, name)
        // Positions settle with the next frame.
        waitForRendering(root)
        return item
    }

    function test_aTooltipDoesNotStayOverThePageThatOpensAboveIt() {
        var rename = find("renameThisDevice")
        // Controls follow the platform's hover setting, which the offscreen one turns off.
        rename.hoverEnabled = true
        var at = rename.mapToItem(root, rename.width / 2, rename.height / 2)
        mouseMove(root, at.x, at.y)
        tryVerify(function() { return rename.hovered })
        devices.openPairingRequest("Kitchen PC")
        tryCompare(fixture.navigator, "depth", 1)
        tryVerify(function() { return !rename.hovered }, 3000, "the page above takes the hover")
        mouseMove(root, 1, 1)
        rename.hoverEnabled = Qt.binding(function() { return Qt.styleHints.useHoverEffects })
    }

    function test_anEmptyListStillShowsThisDevice() {
        devices.setFavorites([])
        tryCompare(devices, "favoriteNames", [])
        verify(find("noPairedDevices").visible)
        compare(find("thisDeviceAlias").text, "Fixture desk")
    }

    function test_deletingAsksFirst_data() {
        return [ { tag: "cancel", button: "dialogCancel", left: ["Phone", "Laptop", "Tablet"] },
                 { tag: "ok", button: "dialogOk", left: ["Phone", "Tablet"] } ]
    }

    function test_deletingAsksFirst(data) {
        devices.setFavorites(["Phone", "Laptop", "Tablet"])
        tryCompare(devices, "favoriteNames", ["Phone", "Laptop", "Tablet"])
        mouseClick(find("favoriteDelete_1"))
        compare(find("dialogTitle").text, "Delete Laptop?")
        mouseClick(find(data.button))
        tryCompare(fixture.navigator, "depth", 0)
        tryCompare(devices, "favoriteNames", data.left)
    }

    function test_draggingTheFirstRowToTheEndStoresItLast() {
        devices.setFavorites(["Phone", "Laptop", "Tablet"])
        tryCompare(devices, "favoriteNames", ["Phone", "Laptop", "Tablet"])
        waitForRendering(root)
        var handle = find("favoriteHandle_0")
        var row = find("favoriteRow_0")
        mousePress(handle, 24, 24)
        for (var step = 1; step <= 10; ++step)
            mouseMove(handle, 24, 24 + step * row.height * 0.25)
        mouseRelease(handle, 24, 24 + 10 * row.height * 0.25)
        tryCompare(devices, "favoriteNames", ["Laptop", "Tablet", "Phone"])
    }

    function test_theAddButtonOffersOnlyUnpairedDevicesAndPairsTheChosenOne() {
        devices.setFavorites(["Phone"])
        tryCompare(devices, "favoriteNames", ["Phone"])
        devices.addNearby("Phone again", "FP0")
        devices.addNearby("Kitchen PC", "kitchen")
        mouseClick(find("floatingButton"))
        find("nearbyDevicesDialog")
        tryVerify(function() { return devices.calls.indexOf("smartScan") >= 0 })
        verify(findChild(root, "nearbyDevice_1") === null)
        mouseClick(find("nearbyScanRefreshButton"))
        compare(devices.calls.indexOf("manualScan") >= 0, true)
        mouseClick(find("nearbyDevice_0"))
        tryCompare(fixture.navigator, "depth", 0)
        tryVerify(function() { return devices.calls.indexOf("sendPair:Kitchen PC") >= 0 })
    }

    function test_aTypedAddressThatNobodyAnswersStaysForAnotherTry() {
        devices.setLookupAnswers(false)
        mouseClick(find("floatingButton"))
        mouseClick(find("lookUpAddress"))
        var field = find("addressField")
        tryVerify(function() { return field.activeFocus }, 3000, "the field has the keys at opening")
        for (var c of "10.0.0.5:5000") keyClick(c)
        mouseClick(find("addressSubmit"))
        verify(find("addressFailed").visible)
        compare(fixture.navigator.depth, 1)
        devices.setLookupAnswers(true)
        field.forceActiveFocus()
        keyClick(Qt.Key_Return)
        tryCompare(fixture.navigator, "depth", 0)
        compare(devices.calls.filter(function(call) { return call === "lookup:10.0.0.5:5000" }).length, 2)
        verify(devices.calls.indexOf("sendPair:10.0.0.5:5000:confirm") >= 0)
    }
}
}

import QtQuick
import QtTest
import QtQuick.Controls
import Zarvelo

// The send page on its view model: the placeholder, the cards and their taps, the filter
// menu, the hidden area, and the selection panel's forms.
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
        sendPage: fixture.sendPage
    }

TestCase {
    id: test
    name: "SendPage"
    when: windowShown

    function find(name) {
        var item = null
        tryVerify(function() { item = findChild(root, name); return item !== null }, 3000, "no item named " + name)
        return item
    }

    function init() {
        fixture.setSendDevices("none")
        fixture.selectFiles(0)
        var page = find("sendPage")
        page.panelExpanded = false
        page.hiddenOpen = false
        find("sendPageList").contentY = 0
        waitForRendering(root)
    }

    function test_placeholderFollowsDevicesAndScan() {
        verify(find("device-placeholder").visible)
        verify(!find("device-placeholder-empty").visible)
        fixture.setSendDevices("three")
        tryVerify(function() { return find("device-placeholder-empty").visible })
        fixture.setSendDevices("scanning")
        tryVerify(function() { return find("device-placeholder").visible })
        verify(find("placeholderShimmer").visible)
    }

    function test_aCardShowsItsSendAndATapReachesTheSendAction() {
        fixture.setSendDevices("three")
        var card = find("deviceCard_192.168.1.20")
        waitForRendering(root)
        verify(card.hasSummary)
        compare(find("deviceCardStatus").text, "Uploading 3 of 5 files")
        compare(find("deviceCardPercent").text, "50%")
        // The unpaired device carries the mark, the paired ones do not.
        var other = find("deviceCard_192.168.1.44")
        verify(!other.hasSummary)
        verify(!other.paired)
        mouseClick(other)
        tryCompare(fixture, "tappedDevices", ["Living Room Laptop"])
    }

    function test_filterHidesATypeAndShowMoreListsIt() {
        fixture.setSendDevices("three")
        find("deviceCard_192.168.1.31")
        mouseClick(find("deviceTypeFilterButton"))
        var menu = find("deviceTypeFilterMenu")
        tryVerify(function() { return menu.opened })
        var entry = null
        tryVerify(function() { entry = findChild(menu.contentItem, "filterEntry_0"); return entry !== null })
        waitForRendering(root)
        mouseClick(entry)
        tryVerify(function() { return fixture.sendPage.filterHidden[0] === true })
        tryCompare(fixture.sendPage.visibleDevices, "count", 2)
        compare(fixture.sendPage.hiddenDevices.count, 1)
        verify(menu.opened)
        mouseClick(entry)
        tryCompare(fixture.sendPage.visibleDevices, "count", 3)
        menu.close()
    }

    function test_showMoreWithNoHiddenDeviceShowsTheHint() {
        mouseClick(find("showMoreDevices"))
        // Generous waits here and below: under a full parallel test run the panel's
        // animations can take seconds.
        tryVerify(function() { return find("hiddenDevicesArea").visible }, 15000)
        verify(find("sendHelpButton").visible)
    }

    function test_panelFormsAndPaging() {
        fixture.selectFiles(12)
        waitForRendering(root)
        compare(find("selectionSummary").text, "12 files • " + fixture.sendPage.filesSummary.split(" • ")[1])
        var page = find("sendPage")
        verify(find("selectionStrip").visible)
        mouseClick(find("selectionHeader"))
        tryCompare(page, "panelExpanded", true)
        fixture.sendPage.setUploadGridView(false)
        tryCompare(fixture.sendPage, "uploadGridView", false)
        tryVerify(function() { return find("selectionRow_0").visible })
        var link = find("selectionMoreLink")
        var list = find("sendPageList")
        function tapLink() {
            // The link moves down as rows are added: bring it into the window first.
            list.contentY = Math.max(0, list.contentHeight - list.height)
            waitForRendering(root)
            mouseClick(link)
        }
        tryCompare(link, "text", "+7 more ≫")
        tapLink()
        tryCompare(link, "text", "+2 more ≫")
        tryVerify(function() { return find("selectionRow_9").visible })
        tapLink()
        tryVerify(function() { return !link.visible }, 15000)
        fixture.sendPage.removeFile(0)
        tryCompare(fixture, "selectedCount", 11)
        list.contentY = Math.max(0, list.contentHeight - list.height)
        waitForRendering(root)
        find("selectedFilesPanel").clear()
        tryCompare(fixture, "selectedCount", 0)
        compare(page.panelExpanded, false)
    }

    // The items of the panel named with this prefix and an index, found anywhere below it.
    function countNamed(prefix) {
        var count = 0
        var pattern = new RegExp("^" + prefix + "[0-9]+$")
        function walk(item) {
            for (var i = 0; i < item.children.length; ++i) {
                var child = item.children[i]
                if (pattern.test(child.objectName)) ++count
                walk(child)
            }
        }
        walk(find("selectedFilesPanel"))
        return count
    }

    function shownText(item, text) {
        if (item.visible === false)
            return false
        if (item.text === text)
            return true
        for (var i = 0; i < item.children.length; ++i)
            if (shownText(item.children[i], text))
                return true
        return false
    }

    function test_aLargeSelectionBuildsOnlyTheShownTilesAndRows() {
        fixture.selectFiles(5000)
        waitForRendering(root)
        var strip = fixture.sendPage.collapsedStrip(find("selectionStrip").parent.width)
        tryVerify(function() { return countNamed("selectionStripItem_") === strip.shown })
        // A strip thumbnail tells its file's name when the pointer rests on it.
        var thumbnail = find("selectionStripItem_1")
        var at = thumbnail.mapToItem(root, thumbnail.width / 2, thumbnail.height / 2)
        mouseMove(root, at.x, at.y)
        tryVerify(function() { return shownText(root.Overlay.overlay, "report.pdf") }, 3000,
                  "no tooltip with the file's name")
        mouseMove(root, 1, 1)

        mouseClick(find("selectionHeader"))
        fixture.sendPage.setUploadGridView(true)
        tryCompare(fixture.sendPage, "uploadGridView", true)
        var grid = find("selectionGrid")
        var rule = fixture.sendPage.grid(grid.width, 1)
        tryCompare(find("selectionTile_0"), "width", rule.tileSize)
        compare(countNamed("selectionTile_"), rule.shown)
        compare(countNamed("selectionStripItem_"), 0)
        // The rule is given the grid's own width: its tiles fill each row exactly.
        compare(rule.perRow * rule.tileSize, grid.width)
        compare(find("selectionMoreLink").text, "+" + (5000 - rule.shown) + " more ≫")

        fixture.sendPage.setUploadGridView(false)
        tryVerify(function() { return findChild(root, "selectionRow_4") !== null })
        compare(countNamed("selectionRow_"), 5)
        compare(countNamed("selectionTile_"), 0)
    }

    function test_theEmptyPanelAddsThroughTheFilePicker() {
        var path = fixture.makeDropTree() + "/beach.jpg"
        fixture.answerFilePicker([path])
        mouseClick(find("selectionAddCard"))
        tryCompare(fixture, "selectedCount", 1)
    }
}
}

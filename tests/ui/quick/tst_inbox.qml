import QtQuick
import QtTest
import Zarvelo

// The inbox page on the real view model: chips filter the list, selection mode through
// the select button and the checkboxes, and the grid's columns.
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
        inbox: fixture.inbox
    }

TestCase {
    id: test
    name: "Inbox"
    when: windowShown

    function find(name) {
        var item = null
        tryVerify(function() { item = findChild(root, name); return item !== null && item.visible },
                  5000, "no visible item named " + name)
        return item
    }

    // Clicks apart by more than the double-click interval, as a user's separate clicks are.
    function click(name) {
        wait(Qt.styleHints.mouseDoubleClickInterval + 50)
        mouseClick(find(name))
    }

    function initTestCase() {
        fixture.setGridView(false)
        fixture.fillInbox(3, 40)
        fixture.home.changeHomeTab(0)
        waitForRendering(root)
    }

    function test_chipsFilterAndSelectionModeComesAndGoes() {
        compare(find("chipAll").label, "All")
        click("senderChip_1")
        tryCompare(fixture.inbox, "visibleCount", 13)
        click("chipAll")
        tryCompare(fixture.inbox, "visibleCount", 40)

        // Three senders' chips push the button past the row's end: scroll it into view.
        var header = find("inboxHeader")
        header.contentX = header.contentWidth - header.width
        click("selectButton")
        tryCompare(fixture.inbox, "selecting", true)
        tryCompare(find("inboxSelectionBar"), "opacity", 1)
        verify(!find("selectionDelete").enabled, "nothing selected yet")
        click("entryCheck_1")
        tryCompare(fixture.inbox, "selectedCount", 1)
        verify(find("selectionDelete").enabled)
        tryCompare(find("inboxRow_1"), "isSelected", true)
        click("selectionClose")
        tryCompare(fixture.inbox, "selecting", false)
        tryCompare(fixture.home, "fabVisible", true)
    }

    function test_aWheelOverTheChipsScrollsThemAndLeavesThePage() {
        var list = find("inboxList")
        list.contentY = list.originY
        var header = find("inboxHeader")
        header.contentX = 0
        waitForRendering(root)
        mouseWheel(header, 40, header.height / 2, 0, -120)
        tryVerify(function() { return header.contentX > 0 })
        wait(100)
        compare(list.contentY, list.originY)
        header.contentX = 0
    }

    function test_theItemMenuShowsItsIcons() {
        click("entryMenuButton_0")
        var menu = findChild(find("inboxRow_0"), "entryMenu")
        tryVerify(function() { return menu.opened })
        function icon(name) {
            var item = null
            tryVerify(function() { item = findChild(menu.contentItem, name); return item !== null })
            return item
        }
        compare(icon("entryMenuSaveIcon").text, Icons.icon(0xE551).text)
        compare(icon("entryMenuShareIcon").text, Icons.icon(0xE593).text)
        var remove = icon("entryMenuDeleteIcon")
        compare(remove.text, Icons.icon(0xF0A7A).text)
        compare(remove.color, AppTheme.error)
        menu.close()
        tryVerify(function() { return !menu.visible })
    }

    function test_theGridShowsTilesInColumns() {
        fixture.setGridView(true)
        var grid = find("inboxGrid")
        compare(fixture.inbox.gridColumns(780), 3)
        verify(find("inboxTile_0").width > 150)
        fixture.setGridView(false)
        find("inboxList")
    }
}
}

import QtQuick
import QtTest
import Zarvelo

// The welcome pages at first start and opened again, and the diagnostics page's actions.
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
        pages: fixture.pages
        welcomeBody: fixture.pagesFixture
        welcome: fixture.pagesFixture.welcome
    }

TestCase {
    id: test
    name: "Pages"
    when: windowShown

    function init() {
        fixture.navigator.closeRoutesToFirst()
        fixture.navigator.closeToast()
        waitForRendering(root)
    }

    function find(name) {
        var item = null
        tryVerify(function() { item = findChild(root, name); return item !== null && item.visible },
                  3000, "no visible item named " + name)
        return item
    }

    function pressNext() {
        mouseClick(find("welcome_next_page"))
    }

    function test_firstStartGoesThroughThePagesAndGetStartedUncovers() {
        fixture.pagesFixture.startFirstRun(0)
        find("welcome")
        var welcome = fixture.pagesFixture.welcome
        compare(welcome.currentPage, 0)
        pressNext()
        // A second press while the page moves changes nothing.
        mouseClick(findChild(root, "bottomBarButton"))
        tryCompare(welcome, "currentPage", 1)
        tryCompare(welcome, "pageAnimating", false)
        compare(welcome.currentPage, 1)
        pressNext()
        tryCompare(welcome, "currentPage", 2)
        tryCompare(welcome, "pageAnimating", false)
        mouseClick(find("welcome_get_started"))
        tryCompare(fixture.pagesFixture, "showWelcome", false)
        find("welcome-completed")
        compare(fixture.pagesFixture.finishAttempts, 1)
    }

    function test_aGetStartedThatCannotBeStoredKeepsThePagesUpAndEnabled() {
        fixture.pagesFixture.startFirstRun(1)
        find("welcome")
        // The close button finishes from any page.
        mouseClick(find("welcomeClose"))
        tryCompare(fixture.pagesFixture, "finishAttempts", 1)
        tryCompare(fixture.pagesFixture.welcome, "finishing", false)
        verify(fixture.pagesFixture.showWelcome)
        verify(find("welcomeClose").enabled)
        verify(find("bottomBarButton").enabled)
        mouseClick(find("welcomeClose"))
        tryCompare(fixture.pagesFixture, "showWelcome", false)
        compare(fixture.pagesFixture.finishAttempts, 2)
    }

    function test_openedAgainFinishingClosesOnlyThatPage() {
        var attempts = fixture.pagesFixture.finishAttempts
        fixture.pagesFixture.openWelcome()
        tryCompare(fixture.navigator, "depth", 1)
        mouseClick(find("welcomeClose"))
        tryCompare(fixture.navigator, "depth", 0)
        compare(fixture.pagesFixture.finishAttempts, attempts)
    }

    function test_aWheelTurnThePagesDoNotClaimScrollsThePage() {
        fixture.pagesFixture.startFirstRun(0)
        window.height = 420
        var welcome = fixture.pagesFixture.welcome
        var outer = find("welcomeScroll")
        var strip = find("welcomePages")
        tryVerify(function() { return outer.largestOffset > 50 }, 3000, "the window is low enough to scroll")
        outer.contentY = outer.largestOffset
        waitForRendering(root)
        var at = strip.mapToItem(root, strip.width / 2, strip.height / 2)
        mouseMove(root, at.x, at.y)
        // Before the first page: the cards leave the turn, the page scrolls up.
        mouseWheel(root, at.x, at.y, 0, 120)
        tryVerify(function() { return outer.contentY < outer.largestOffset - 1 })
        compare(welcome.currentPage, 0)
        // Towards the next page: the cards take it and the page stays.
        var scrolled = outer.contentY
        at = strip.mapToItem(root, strip.width / 2, strip.height / 2)
        mouseMove(root, at.x, at.y)
        mouseWheel(root, at.x, at.y, 0, -120)
        tryCompare(welcome, "currentPage", 1)
        compare(outer.contentY, scrolled)
        tryCompare(welcome, "pageAnimating", false)
        window.height = 720
        mouseClick(find("welcomeClose"))
        tryCompare(fixture.pagesFixture, "showWelcome", false)
    }

    function test_pickingALanguageStoresIt() {
        fixture.pagesFixture.startFirstRun(0)
        var picker = find("languagePicker")
        picker.activated(3)
        tryCompare(fixture.pagesFixture, "chosenLocale", "de")
        compare(findChild(picker, "languageCodeText").text, "EN")
    }

    function test_theDiagnosticsLogCopiesAndClears() {
        fixture.pagesFixture.openDiagnostics(0)
        find("diagnosticsLogEmpty")
        verify(!find("diagnosticsCopyLog").enabled)
        verify(!find("diagnosticsClearLog").enabled)
        fixture.pagesFixture.addLogLine("[Scan] Quick scan failed: <b>timeout</b>")
        tryVerify(function() { return find("diagnosticsCopyLog").enabled })
        mouseClick(find("diagnosticsCopyLog"))
        verify(/^\[\d\d:\d\d:\d\d\] \[Scan\] Quick scan failed: <b>timeout<\/b>$/.test(
                   fixture.pagesFixture.clipboard), fixture.pagesFixture.clipboard)
        tryCompare(fixture.navigator, "toastMessage", "Copied to clipboard")
        mouseClick(find("diagnosticsClearLog"))
        find("diagnosticsLogEmpty")
    }

    function toTheEnd(name) {
        var column = find(name)
        column.contentY = Math.max(0, column.contentHeight - column.height)
        waitForRendering(root)
    }

    function test_theResetAsksFirstAndNoChangesNothing() {
        fixture.pagesFixture.openDiagnostics(1)
        toTheEnd("diagnosticsInfo")
        mouseClick(find("diagnosticsReset"))
        mouseClick(find("dialogCancel"))
        tryCompare(fixture.navigator, "depth", 1)
        compare(fixture.pagesFixture.resetSteps.length, 0)
        mouseClick(find("diagnosticsReset"))
        mouseClick(find("dialogOk"))
        tryVerify(function() { return fixture.pagesFixture.resetSteps.length === 2 })
        compare(fixture.pagesFixture.resetSteps[0], "endReceiveSession")
        compare(fixture.pagesFixture.resetSteps[1], "eraseStore")
    }
}
}

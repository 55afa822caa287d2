#include "core/platform/tray_helper.h"
#include "core/platform/window_controller.h"
#include "core/settings_keys.h"
#include "fake_desktop.h"
#include "settings_fakes.h"
#include "support/async.h"
#include "support/await_task.h"
#include "support/fake_host_channel.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::core;
using namespace zarvelo::test;
using namespace std::chrono_literals;

namespace {

DisplayInfo screen(double x, double y, double w, double h, std::optional<QRectF> visible = {})
{
    return {QRectF(x, y, w, h), visible};
}

// A window, a tray and the settings, all fake, wired as the program wires them.
struct Desktop
{
    Journal journal = std::make_shared<QStringList>();
    std::shared_ptr<FakeAppWindow> window = std::make_shared<FakeAppWindow>(journal);
    std::shared_ptr<FakeTrayIcon> tray = std::make_shared<FakeTrayIcon>(journal);
    std::shared_ptr<FakeHostChannel> host = std::make_shared<FakeHostChannel>();
    std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
    std::shared_ptr<PersistenceService> persistence =
        std::make_shared<PersistenceService>(store, QStringLiteral("/tmp/inbox"));
    std::shared_ptr<FakeDisplays> displays = std::make_shared<FakeDisplays>();
    std::shared_ptr<WindowBoundsStore> bounds =
        std::make_shared<WindowBoundsStore>(persistence, displays);
    bool closeToTray = true;
    int announcements = 0;
    int quits = 0;
    std::shared_ptr<WindowController> controller;

    explicit Desktop(std::function<QCoro::Task<void>()> announce = {})
    {
        displays->screens = {screen(0, 0, 1920, 1080, QRectF(0, 0, 1920, 1040))};
        host->answers.insert(hostMethods::centerWindow, QVariant());
        if (!announce) {
            announce = [this]() -> QCoro::Task<void> {
                ++announcements;
                journal->append(QStringLiteral("announceExit"));
                co_return;
            };
        }
        ExitSteps steps{std::move(announce),
                        [this]() -> QCoro::Task<void> {
                            journal->append(QStringLiteral("flushHistory"));
                            co_return;
                        },
                        [this] {
                            ++quits;
                            journal->append(QStringLiteral("quit"));
                        }};
        controller = std::make_shared<WindowController>(
            window, tray, host, [this] { return closeToTray; }, steps);
        controller->setBoundsStore(bounds);
    }

    void saveBounds(double x, double y, double w, double h)
    {
        namespace keys = settings_keys;
        persistence->applyBlocking({{keys::windowPosX, StoreValue(x)},
                                    {keys::windowPosY, StoreValue(y)},
                                    {keys::windowWidth, StoreValue(w)},
                                    {keys::windowHeight, StoreValue(h)}});
    }
};

TEST(WindowGeometry, DefaultSizeFitsThePrimaryDisplaysFreeAreaButNotBelowTheMinimum)
{
    struct Case
    {
        DisplayInfo primary;
        QSizeF expected;
    } cases[] = {
        {screen(0, 0, 1366, 768, QRectF(0, 0, 1366, 728)), {830, 660}},
        {screen(0, 0, 800, 600, QRectF(0, 0, 700, 480)), {700, 500}},
        {screen(0, 0, 300, 300), {400, 500}},
        {screen(0, 0, 810, 640), {810, 640}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(defaultWindowSize(c.primary), c.expected) << c.primary.geometry.width();
}

TEST(WindowGeometry, APositionCountsOnlyInsideTheGeometryOfACurrentScreen)
{
    const QList<DisplayInfo> sideBySide = {screen(0, 0, 1920, 1080), screen(1920, 0, 1920, 1080)};
    const QList<DisplayInfo> leftOfPrimary = {screen(0, 0, 1920, 1080),
                                              screen(-1920, 0, 1920, 1080)};
    const QList<DisplayInfo> primaryOnly = {screen(0, 0, 1920, 1080)};
    struct Case
    {
        QList<DisplayInfo> displays;
        std::optional<QPointF> position;
        bool expected;
    } cases[] = {
        {sideBySide, QPointF(2500, 500), true},   {sideBySide, QPointF(500, 1500), false},
        {sideBySide, QPointF(3840, 10), false},   {sideBySide, QPointF(0, 0), true},
        {primaryOnly, QPointF(-200, 100), false}, {leftOfPrimary, QPointF(-200, 100), true},
        {primaryOnly, std::nullopt, false},       {{}, QPointF(10, 10), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isOnAnyDisplay(c.position, c.displays), c.expected)
            << (c.position ? c.position->x() : -1) << "," << (c.position ? c.position->y() : -1);
    }
}

TEST(WindowSetup, SavedBoundsOnAScreenAreRestoredElseTheDefaultSizeIsCentred)
{
    struct Case
    {
        const char *name;
        std::optional<QRectF> saved;
        bool centreFails;
        QSizeF size;
        std::optional<QPointF> position;
    } cases[] = {
        {"saved on screen", QRectF(100, 50, 900, 700), false, {900, 700}, QPointF(100, 50)},
        {"saved off screen", QRectF(-200, 50, 900, 700), false, {830, 660}, std::nullopt},
        {"nothing saved", std::nullopt, false, {830, 660}, std::nullopt},
        {"centring fails", std::nullopt, true, {830, 660}, std::nullopt},
    };
    for (const Case &c : cases) {
        Desktop desktop;
        if (c.saved)
            desktop.saveBounds(c.saved->x(), c.saved->y(), c.saved->width(), c.saved->height());
        if (c.centreFails)
            desktop.host->failures.insert(hostMethods::centerWindow, QStringLiteral("no host"));
        awaitTask(desktop.controller->setupWindow(*desktop.bounds));

        EXPECT_EQ(desktop.window->minimumSize, QSizeF(400, 500)) << c.name;
        EXPECT_EQ(desktop.window->currentSize, c.size) << c.name;
        EXPECT_EQ(desktop.journal->contains(QStringLiteral("setPosition")), c.position.has_value())
            << c.name;
        if (c.position)
            EXPECT_EQ(desktop.window->currentPosition, *c.position) << c.name;
        EXPECT_EQ(desktop.host->calls.contains(hostMethods::centerWindow), !c.position) << c.name;
        EXPECT_FALSE(desktop.window->visible) << "showing is the start-up's step";
    }
}

TEST(WindowBounds, ResizesAreAlwaysSavedButMovesOnlyWhileOnAScreen)
{
    Desktop desktop;
    desktop.window->currentPosition = QPointF(-300, 40);
    desktop.window->currentSize = QSizeF(700, 600);
    desktop.controller->onWindowMoved();
    desktop.controller->onWindowResized();
    WindowBounds saved = desktop.persistence->getWindowBounds();
    EXPECT_FALSE(saved.position);
    EXPECT_EQ(saved.size, QSizeF(700, 600));

    desktop.window->currentPosition = QPointF(120, 80);
    desktop.controller->onWindowMoved();
    saved = desktop.persistence->getWindowBounds();
    EXPECT_EQ(saved.position, QPointF(120, 80));
}

TEST(WindowBounds, EventsBeforeTheStoreIsKnownSaveNothing)
{
    Desktop desktop;
    desktop.controller->setBoundsStore(nullptr);
    desktop.window->currentPosition = QPointF(120, 80);
    desktop.window->currentSize = QSizeF(700, 600);
    desktop.controller->onWindowMoved();
    desktop.controller->onWindowResized();
    awaitTask(desktop.controller->onWindowClose());
    EXPECT_TRUE(desktop.store->writes.empty());
}

TEST(WindowClose, ClosingHidesToTheTrayOnlyWhenThatIsSetAndATrayExists)
{
    struct Case
    {
        bool closeToTray;
        bool trayAvailable;
        bool exits;
    } cases[] = {
        {true, true, false}, {false, true, true}, {true, false, true}, {false, false, true}};
    for (const Case &c : cases) {
        Desktop desktop;
        desktop.closeToTray = c.closeToTray;
        desktop.tray->available = c.trayAvailable;
        desktop.window->visible = true;
        desktop.window->currentPosition = QPointF(10, 20);
        desktop.window->currentSize = QSizeF(800, 600);

        awaitTask(desktop.controller->onWindowClose());

        const WindowBounds saved = desktop.persistence->getWindowBounds();
        EXPECT_EQ(saved.position, QPointF(10, 20));
        EXPECT_EQ(saved.size, QSizeF(800, 600));
        EXPECT_EQ(desktop.window->destroyed, c.exits) << c.closeToTray << c.trayAvailable;
        EXPECT_EQ(desktop.quits, c.exits ? 1 : 0);
        EXPECT_FALSE(desktop.window->visible);
    }
}

TEST(WindowClose, AnUnwritableSettingsFileNeverKeepsTheWindowFromClosing)
{
    LogCapture logs;
    Desktop desktop;
    desktop.closeToTray = false;
    desktop.store->failWrites = true;
    awaitTask(desktop.controller->onWindowClose());
    EXPECT_TRUE(desktop.window->destroyed);
    EXPECT_EQ(desktop.quits, 1);
    EXPECT_TRUE(
        logs.allText().contains(QStringLiteral("[WindowWatcher] Failed to save window bounds")));
}

TEST(WindowShow, ShowingRestoresAMinimisedWindowThenRaisesAndFocusesIt)
{
    Desktop desktop;
    desktop.window->minimized = true;
    desktop.controller->showAppWindow();
    EXPECT_EQ(*desktop.journal, (QStringList{"restore", "showActivated", "focus"}));
}

TEST(ExitApp, RemovesTheTrayAnnouncesSavesHistoryThenDestroysTheWindowAndQuits)
{
    Desktop desktop;
    desktop.controller->armCloseGuard();
    awaitTask(desktop.controller->exitApp());
    EXPECT_EQ(*desktop.journal,
              (QStringList{"preventClose(on)", "removeTray", "announceExit", "flushHistory",
                           "preventClose(off)", "destroyWindow", "quit"}));
}

TEST(ExitApp, RunsOnceEvenWhenAskedAgainWhileTheAnnouncementIsUnderWay)
{
    int announcements = 0;
    Desktop desktop([&]() -> QCoro::Task<void> {
        ++announcements;
        co_await QCoro::sleepFor(50ms);
    });
    auto first = desktop.controller->exitApp();
    awaitTask(desktop.controller->exitApp());
    EXPECT_TRUE(desktop.controller->isExiting());
    EXPECT_EQ(desktop.quits, 0) << "the second request returned without waiting";
    ASSERT_TRUE(runUntil([&] { return desktop.quits > 0; }));
    awaitTask(desktop.controller->endWindow());
    awaitTask(desktop.controller->exitApp());
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(desktop.quits, 1);
    EXPECT_EQ(desktop.journal->count(QStringLiteral("removeTray")), 1);
}

TEST(ExitApp, EveryFailingStepIsLoggedAndTheProgramStillEnds)
{
    LogCapture logs;
    Desktop desktop([]() -> QCoro::Task<void> {
        throw std::runtime_error("network is down");
        co_return;
    });
    desktop.tray->failing.insert(QStringLiteral("removeTray"));
    desktop.window->failing.insert(QStringLiteral("destroyWindow"));
    awaitTask(desktop.controller->exitApp());
    EXPECT_TRUE(desktop.journal->contains(QStringLiteral("flushHistory")));
    EXPECT_EQ(desktop.quits, 1);
    const QString text = logs.allText();
    EXPECT_TRUE(text.contains(QStringLiteral("Failed to remove tray icon while exiting")));
    EXPECT_TRUE(text.contains(QStringLiteral("Failed to send exit announcement while exiting")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("[TrayHelper] Failed to destroy window while exiting")));
    EXPECT_TRUE(text.contains(QStringLiteral("network is down")));
}

TEST(ExitApp, EndingTheWindowForAShutdownSkipsTheAnnouncementAlreadySent)
{
    Desktop desktop;
    awaitTask(desktop.controller->endWindow());
    EXPECT_EQ(desktop.announcements, 0);
    EXPECT_TRUE(desktop.window->destroyed);
    EXPECT_EQ(desktop.quits, 1);
}

struct TrayDesktop : Desktop
{
    QString showLabel = QStringLiteral("Show Zarvelo");
    TrayHelper helper{tray, controller, [this] {
                          return TrayTexts{showLabel, QStringLiteral("Quit")};
                      }};
};

TEST(Tray, InitTraySetsTheIconTheMenuInTheCurrentLanguageAndTheTooltip)
{
    TrayDesktop desktop;
    desktop.helper.initTray();
    EXPECT_EQ(*desktop.journal, (QStringList{"removeTray", "setIcon", "setMenu", "setToolTip"}));
    EXPECT_EQ(desktop.tray->icon, QStringLiteral("assets/img/menubar-36.png"));
    EXPECT_EQ(desktop.tray->toolTip, QStringLiteral("Zarvelo"));
    EXPECT_EQ(desktop.tray->menu, (QList<TrayMenuEntry>{{"open", "normal", "Show Zarvelo", true},
                                                        {"close", "normal", "Quit", true}}));
    EXPECT_EQ(desktop.tray->handler, &desktop.helper);

    desktop.showLabel = QStringLiteral("Zarvelo anzeigen");
    desktop.helper.initTray();
    EXPECT_EQ(desktop.tray->menu.value(0).label, QStringLiteral("Zarvelo anzeigen"));
    EXPECT_EQ(desktop.tray->menu.size(), 2);
}

TEST(Tray, AFailingStepIsLoggedAndSkipsTheRest)
{
    LogCapture logs;
    TrayDesktop desktop;
    desktop.tray->failing.insert(QStringLiteral("setMenu"));
    desktop.helper.initTray();
    EXPECT_FALSE(desktop.journal->contains(QStringLiteral("setToolTip")));
    EXPECT_TRUE(logs.allText().contains(QStringLiteral("[TrayHelper] Failed to init tray")));
}

TEST(Tray, AClickHidesAWindowInFrontAndShowsItOtherwise)
{
    struct Case
    {
        bool visible, minimized;
        std::optional<bool> hostSaysOnTop; // none: the host cannot tell
        bool focused;
        bool hides;
    } cases[] = {
        {true, false, true, false, true},        {true, false, false, true, false},
        {true, false, std::nullopt, true, true}, {true, false, std::nullopt, false, false},
        {true, true, true, true, false},         {false, false, true, true, false},
    };
    for (const Case &c : cases) {
        TrayDesktop desktop;
        desktop.window->visible = c.visible;
        desktop.window->minimized = c.minimized;
        desktop.window->focused = c.focused;
        desktop.host->answers.remove(hostMethods::isAppWindowOnTop);
        if (c.hostSaysOnTop)
            desktop.host->answers.insert(hostMethods::isAppWindowOnTop, *c.hostSaysOnTop);
        else
            desktop.host->failures.insert(hostMethods::isAppWindowOnTop, QStringLiteral("no"));

        awaitTask(desktop.helper.handleIconClick());

        EXPECT_EQ(desktop.journal->contains(QStringLiteral("hide")), c.hides)
            << c.visible << c.minimized << c.focused;
        EXPECT_EQ(desktop.journal->contains(QStringLiteral("showActivated")), !c.hides);
    }
}

TEST(Tray, MenuEntriesShowTheWindowOrQuitAndUnknownKeysDoNothing)
{
    TrayDesktop desktop;
    desktop.window->minimized = true;
    awaitTask(desktop.helper.handleMenuItemClick(QStringLiteral("open")));
    EXPECT_EQ(*desktop.journal, (QStringList{"restore", "showActivated", "focus"}));

    desktop.journal->clear();
    awaitTask(desktop.helper.handleMenuItemClick(QStringLiteral("Open")));
    EXPECT_TRUE(desktop.journal->isEmpty());

    awaitTask(desktop.helper.handleMenuItemClick(QStringLiteral("close")));
    EXPECT_EQ(desktop.announcements, 1);
    EXPECT_TRUE(desktop.window->destroyed);
}

TEST(Tray, ARightClickOpensTheMenu)
{
    TrayDesktop desktop;
    desktop.tray->handler->onTrayIconRightClick();
    EXPECT_EQ(*desktop.journal, QStringList{"popUpMenu"});
}

} // namespace

/*
 * Runs the desktop shell against a state container whose settings live in memory and whose exit
 * steps only bump counters, so quitting can be observed without ending the process. Tests that
 * need the window await setupWindow() first; it leaves the window hidden, and showAppWindow() or
 * the tray's open entry makes it visible. Results that arrive through the event loop, such as
 * saved bounds, a destroyed window or a quit, are polled with runUntil.
 */
#include "core/persistence_service.h"
#include "core/platform/window_bounds_store.h"
#include "core/settings_fakes.h"
#include "core/settings_keys.h"
#include "core/settings_notifier.h"
#include "support/async.h"
#include "support/await_task.h"
#include "ui/desktop_shell.h"
#include "ui/qt_display_source.h"

#include <QAction>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::core;
using namespace zarvelo::test;
using namespace std::chrono_literals;

namespace {

// A container with settings in memory and a shell whose quit is only counted.
struct Shell
{
    std::shared_ptr<MemoryKeyValueStore> store = std::make_shared<MemoryKeyValueStore>();
    StateContainer container;
    int quits = 0;
    int announcements = 0;
    // Declared last, so it is destroyed first, while the container and the counters its exit steps
    // write to still exist.
    std::unique_ptr<ui::DesktopShell> shell;

    explicit Shell(StoreValue settings = StoreValue::object())
    {
        // Replaces the empty default before the persistence service takes it, so both refer to the
        // one store holding `settings`.
        store = std::make_shared<MemoryKeyValueStore>(std::move(settings));
        container.supply(core::localePortProvider, std::shared_ptr<core::LocalePort>(std::make_shared<zarvelo::test::RecordingLocalePort>()));
        container.supply(persistenceProvider,
                         std::make_shared<PersistenceService>(store, QStringLiteral("/tmp/inbox")));
        ExitSteps steps;
        // The exit steps capture `this`, so a Shell has to stay at the address where it was built.
        steps.sendExitAnnouncement = [this]() -> QCoro::Task<void> {
            ++announcements;
            co_return;
        };
        steps.quit = [this] { ++quits; };
        shell = std::make_unique<ui::DesktopShell>(container, std::move(steps));
    }

    QQuickWindow *quickWindow() { return shell->window().quickWindow(); }
};

QRect primaryArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

TEST(DesktopShell, TheWindowShowsAnEmptyPageWithTheTitleAndStaysHiddenAfterSetup)
{
    Shell shell;
    awaitTask(shell.shell->setupWindow());
    auto *view = qobject_cast<QQuickView *>(shell.quickWindow());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->rootObject(), nullptr) << "the page did not load";
    EXPECT_EQ(view->title(), QStringLiteral("Zarvelo"));
    EXPECT_EQ(view->rootObject()->property("title").toString(), QStringLiteral("Zarvelo"));
    EXPECT_EQ(view->minimumSize(), QSize(400, 500));
    EXPECT_FALSE(view->isVisible());
}

TEST(DesktopShell, WithoutSavedBoundsTheDefaultSizeIsCentredOnTheScreen)
{
    Shell shell;
    awaitTask(shell.shell->setupWindow());
    const QSizeF expected = defaultWindowSize(ui::QtDisplaySource().primaryDisplay());
    EXPECT_EQ(shell.shell->window().size(), expected);
    // QRect::center() works in whole pixels: for an area 800 wide starting at 0 it gives 399, not
    // 400. The tolerance of 1.5 below absorbs that rounding.
    const QPointF centred(primaryArea().center().x() - expected.width() / 2,
                          primaryArea().center().y() - expected.height() / 2);
    EXPECT_NEAR(shell.shell->window().position().x(), centred.x(), 1.5);
    EXPECT_NEAR(shell.shell->window().position().y(), centred.y(), 1.5);
}

TEST(DesktopShell, SavedBoundsOnTheScreenAreRestoredAndLaterMovesAreSaved)
{
    namespace keys = settings_keys;
    Shell shell(StoreValue{{keys::windowPosX, 20.0},
                           {keys::windowPosY, 30.0},
                           {keys::windowWidth, 500.0},
                           {keys::windowHeight, 520.0}});
    awaitTask(shell.shell->setupWindow());
    shell.shell->showAppWindow();
    EXPECT_EQ(shell.shell->window().size(), QSizeF(500, 520));
    EXPECT_EQ(shell.shell->window().position(), QPointF(20, 30));

    shell.shell->window().setPosition(QPointF(60, 70));
    // Read through the container's own service, so the check covers the saved value and not just
    // the window's position.
    const PersistenceService &settings = shell.container.read(persistenceProvider);
    EXPECT_TRUE(runUntil([&] { return settings.getWindowBounds().position == QPointF(60, 70); }));
}

TEST(DesktopShell, TheCloseButtonIsGuardedAfterTheFirstFrameAndClosingWithoutATrayExits)
{
    // close_to_tray is on by default; with no tray on this desktop it must act as off.
    Shell shell;
    ASSERT_FALSE(shell.shell->tray().isAvailable()) << "this check needs a desktop without a tray";
    awaitTask(shell.shell->setupWindow());
    // Attached before the window is shown, so the first frame cannot be missed.
    QSignalSpy firstFrame(&shell.shell->window(), &ui::QtAppWindow::firstFrameShown);
    shell.shell->showAppWindow();
    // A QPointer turns null when its object is deleted, which lets the end of the test detect the
    // destroyed window without touching freed memory.
    QPointer<QQuickWindow> window = shell.quickWindow();
    ASSERT_TRUE(runUntil([&] { return firstFrame.count() > 0; }));

    window->close();
    EXPECT_TRUE(runUntil([&] { return shell.quits == 1; }));
    EXPECT_EQ(shell.announcements, 1);
    EXPECT_TRUE(runUntil([&] { return window.isNull(); })) << "the window is destroyed";
    // The store began empty, so a position found here was saved during this test.
    const WindowBounds saved = shell.container.read(persistenceProvider).getWindowBounds();
    EXPECT_TRUE(saved.position.has_value());
}

TEST(DesktopShell, TheTrayMenuCarriesTheCatalogueLabelsAndItsQuitEntryExitsOnce)
{
    Shell shell;
    shell.shell->initTray();
    QMenu *menu = shell.shell->tray().menu();
    ASSERT_NE(menu, nullptr);
    QStringList labels;
    for (QAction *action : menu->actions())
        labels << action->text();
    EXPECT_EQ(labels, (QStringList{"Show Zarvelo", "Quit"}));
    ASSERT_NE(shell.shell->tray().systemTrayIcon(), nullptr);
    EXPECT_EQ(shell.shell->tray().systemTrayIcon()->toolTip(), QStringLiteral("Zarvelo"));
    EXPECT_FALSE(shell.shell->tray().systemTrayIcon()->icon().isNull());

    menu->actions().at(1)->trigger();
    // Triggered again before the test runs the event loop, as a double click might; the exit must
    // still happen once.
    menu->actions().at(1)->trigger();
    EXPECT_TRUE(runUntil([&] { return shell.quits == 1; }));
    // Gives a second exit time to show up; without the wait, the count of 1 could be read too
    // early.
    runFor(50ms);
    EXPECT_EQ(shell.quits, 1);
    EXPECT_EQ(shell.announcements, 1);
    EXPECT_EQ(shell.shell->tray().systemTrayIcon(), nullptr) << "the tray icon is removed";
}

TEST(DesktopShell, TheTrayOpenEntryBringsAHiddenWindowBack)
{
    Shell shell;
    shell.shell->initTray();
    awaitTask(shell.shell->setupWindow());
    shell.shell->tray().menu()->actions().at(0)->trigger();
    EXPECT_TRUE(runUntil([&] { return shell.quickWindow()->isVisible(); }));
    EXPECT_EQ(shell.quits, 0);
}

} // namespace

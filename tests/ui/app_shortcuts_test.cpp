/*
 * Sends key presses to a real window and counts the two callbacks given to its shortcuts.
 */
#include "support/async.h"
#include "ui/app_shortcuts.h"

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::test;

namespace {

TEST(AppShortcuts, ControlQQuitsAndEscapeClosesTheTopPage)
{
    QWindow window;
    int exits = 0;
    int closes = 0;
    ui::AppShortcuts shortcuts(&window, {[&] { ++exits; }, [&] { ++closes; }});
    window.show();
    window.requestActivate();
    // Activation is asynchronous, so the keys wait until the window has the focus.
    ASSERT_TRUE(runUntil([&] { return QGuiApplication::focusWindow() == &window; }));

    QTest::keyClick(&window, Qt::Key_Q);
    // An extra Shift must not count as the quit shortcut.
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(exits, 0) << "only Control+Q quits";
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(exits, 1);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

} // namespace

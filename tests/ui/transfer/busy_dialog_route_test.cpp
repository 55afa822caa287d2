/*
 * Opens a dialog route marked not dismissible, checks that popRoute refuses it, then closes it by
 * its id and expects the waiting coroutine to go on.
 */
#include "ui/common/navigator.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace zarvelo::ui;

namespace {

TEST(BusyDialogRoute, BackAndEscapeLeaveItOpenAndOnlyItsOpenerClosesIt)
{
    Navigator navigator;
    bool closed = false;
    // The lambda captures nothing: the coroutine outlives the temporary closure, so it takes
    // references to locals that last until the test ends.
    [](Navigator &navigator, bool &closed) -> QCoro::Task<void> {
        QVariantMap properties;
        properties.insert(QStringLiteral("dismissible"), false);
        const QUrl busy = Navigator::viewUrl(QStringLiteral("transfer/BusyDialog.qml"));
        co_await navigator.open(RouteKind::dialog, busy, properties);
        closed = true;
    }(navigator, closed);
    ASSERT_EQ(navigator.depth(), 1);
    EXPECT_FALSE(navigator.popRoute());
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_FALSE(closed);

    const int id = navigator.data(navigator.index(0), Navigator::RouteIdRole).toInt();
    navigator.closeRoute(id);
    QCoreApplication::processEvents();
    EXPECT_TRUE(closed);
    EXPECT_EQ(navigator.depth(), 0);
}

} // namespace

#include "core/pair_response_channel.h"
#include "support/async.h"
#include "support/await_task.h"
#include "ui/qt_app_window.h"
#include "ui/window_ui_port.h"

#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::core;
using namespace zarvelo::test;

namespace {

struct PortFixture
{
    std::unique_ptr<QQuickWindow> window{
        ui::QtAppWindow::createMainWindow(QStringLiteral("Zarvelo"))};
    std::shared_ptr<Notifier<std::optional<ServerState>>> server =
        std::make_shared<Notifier<std::optional<ServerState>>>();
    int raised = 0;
    ui::WindowUiPort port{window.get(), server, [this] { ++raised; }};

    QQuickItem *root() { return static_cast<QQuickView *>(window.get())->rootObject(); }
};

TEST(WindowUiPort, APairingRequestIsDeclinedWhileTheWindowHasNoPairingPage)
{
    PortFixture fixture;
    auto channel = std::make_shared<PairResponseChannel>();
    ServerState state;
    state.pairResponseHandler = channel;
    fixture.server->setState(state);

    FavoriteDevice requester;
    requester.alias = QStringLiteral("Phone");
    awaitTask(fixture.port.openPairingRequestPage(requester));
    EXPECT_TRUE(channel->isClosed());
    EXPECT_EQ(channel->answer(), std::optional<bool>(false));

    // Without an open prompt there is nothing to answer, and nothing fails.
    fixture.server->setState(std::nullopt);
    EXPECT_NO_THROW(awaitTask(fixture.port.openPairingRequestPage(requester)));
}

TEST(WindowUiPort, QuestionsAreDismissedAndMessageBarsShowOnTheHomePage)
{
    PortFixture fixture;
    ASSERT_TRUE(fixture.port.navigatorMounted());
    EXPECT_EQ(awaitTask(fixture.port.askPassword(QStringLiteral("PIN"), false, true)),
              std::nullopt);
    EXPECT_EQ(awaitTask(fixture.port.askMessage(QStringLiteral("Overwrite?"))), std::nullopt);
    EXPECT_EQ(awaitTask(fixture.port.openCancelTransferSheet(QStringLiteral("Phone"),
                                                             QStringLiteral("s1"))),
              std::nullopt);

    fixture.port.showErrorToast(QStringLiteral("<b>Address in use</b>"));
    EXPECT_EQ(fixture.root()->property("toastText").toString(),
              QStringLiteral("<b>Address in use</b>"));
    EXPECT_TRUE(fixture.root()->property("toastError").toBool());
    auto *toast = fixture.root()->findChild<QQuickItem *>(QStringLiteral("toast"));
    ASSERT_NE(toast, nullptr);
    EXPECT_TRUE(toast->isVisible());

    fixture.port.raiseAppWindow();
    EXPECT_EQ(fixture.raised, 1);
}

} // namespace

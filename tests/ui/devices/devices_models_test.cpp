/*
 * Drives the devices page and the pairing request page through their ports, without a server or a
 * network. Rig supplies those ports: favourites go through a real notifier into an in-memory
 * store, while renames, restarts and scans are appended to `calls`, so a test can compare both
 * content and order. Dialogs open as navigator routes and are answered by closing the top route
 * with a value. The pairing tests watch the response channel, whose first answer stands.
 */
#include "core/key_value_store.h"
#include "core/pair_response_channel.h"
#include "core/persistence_service.h"
#include "discovery/registry/favorite_devices_notifier.h"
#include "support/await_task.h"
#include "ui/common/navigator.h"
#include "ui/devices/devices_page_model.h"
#include "ui/devices/devices_views.h"
#include "ui/devices/pairing_request_model.h"
#include "ui/window_ui_port.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zarvelo;
using namespace zarvelo::test;
using namespace zarvelo::ui;

namespace {

core::FavoriteDevice favorite(const QString &alias, const QString &fingerprint)
{
    core::FavoriteDevice f;
    f.id = "id-" + alias;
    f.fingerprint = fingerprint;
    f.alias = alias;
    f.pairId = "pair-" + alias;
    return f;
}

// The page's outside world: favourites in a memory store, everything else written down.
struct Rig
{
    std::shared_ptr<core::PersistenceService> persistence = std::make_shared<core::PersistenceService>(
        std::make_shared<core::MemoryKeyValueStore>(core::StoreValue::object()), QDir::tempPath());
    std::shared_ptr<discovery::FavoriteDevicesNotifier> favorites =
        std::make_shared<discovery::FavoriteDevicesNotifier>(persistence);
    std::unique_ptr<Navigator> navigator = std::make_unique<Navigator>();
    core::SettingsState settings;
    QStringList calls;
    // What restartServer reports as running; empty until a test sets it.
    std::optional<core::ServerState> restarted;
    bool restartFails = false;
    bool storeFails = false;
    DevicesPorts ports;

    // The ports capture `this`, so a Rig must stay where it was built and outlive the models using
    // it.
    Rig()
    {
        settings.deviceName = "Desk";
        settings.port = 53317;
        ports.favorites.read = [this] { return favorites->state(); };
        ports.favorites.watch = [this](std::function<void()> changed) {
            return favorites->listen([changed](const auto &) { changed(); });
        };
        ports.thisDeviceAlias.read = [] { return QString("Desk"); };
        ports.thisDeviceAlias.watch = [](std::function<void()>) { return core::Subscription(); };
        ports.settings = [this] { return settings; };
        ports.addFavorite = [this](core::FavoriteDevice f) -> QCoro::Task<void> {
            // Noted before the failure switch is looked at, so a failed attempt still appears in
            // `calls`.
            calls << "addFavorite:" + f.editedAlias.value_or(f.alias);
            if (storeFails)
                throw std::runtime_error("disk is read-only");
            auto adding = favorites->dispatch(discovery::AddFavoriteAction{std::move(f)});
            co_await std::move(adding);
        };
        ports.reorderFavorites = [this](int from, int to) -> QCoro::Task<void> {
            auto moving = favorites->dispatch(discovery::ReorderFavoritesAction{from, to});
            co_await std::move(moving);
        };
        ports.setDeviceName = [this](QString name) -> QCoro::Task<void> {
            calls << "setDeviceName:" + name;
            settings.deviceName = name;
            co_return;
        };
        ports.setPort = [this](qint64 port) -> QCoro::Task<void> {
            calls << "setPort:" + QString::number(port);
            co_return;
        };
        ports.restartServer = [this](QString alias,
                                     qint64 port) -> QCoro::Task<std::optional<core::ServerState>> {
            calls << "restartServer:" + alias + ":" + QString::number(port);
            if (restartFails)
                throw std::runtime_error("Address already in use");
            co_return restarted;
        };
        ports.clearNearbyDevices = [this] { calls << "clearNearbyDevices"; };
        ports.runSmartScan = [this](bool networkChanged) {
            calls << (networkChanged ? "smartScan:networkChanged" : "smartScan");
        };
    }

    // Fills the notifier directly, so nothing is added to `calls`; each add is awaited before the
    // next, which keeps the list's order.
    void store(std::vector<core::FavoriteDevice> list)
    {
        for (auto &f : list) {
            auto adding = favorites->dispatch(discovery::AddFavoriteAction{std::move(f)});
            awaitTask(std::move(adding));
        }
    }
    QStringList storedAliases() const
    {
        QStringList aliases;
        // Reads the persistence service and not the notifier's state, so a match means the change
        // was really stored.
        for (const auto &f : persistence->getFavorites())
            aliases << f.alias;
        return aliases;
    }
    // Answers the dialog on top as its view would.
    void answerTopRoute(const QVariant &value)
    {
        // A failed ASSERT returns from this helper alone; the calling test runs on with the
        // failure recorded.
        ASSERT_TRUE(QTest::qWaitFor([&] { return navigator->depth() > 0; }, 1000));
        const auto top = navigator->index(navigator->rowCount() - 1);
        navigator->closeRoute(navigator->data(top, Navigator::RouteIdRole).toInt(), value);
    }
    void settle()
    {
        // A fixed number of passes rather than a wait for a condition, because some cases expect
        // that no call is made and so have nothing to wait for.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
};

} // namespace

TEST(DevicesPage, ADraggedFavouriteIsStoredWhereItWasDropped)
{
    struct Case
    {
        int from, slot;
        QStringList stored;
    };
    for (const Case &c : {Case{0, 3, {"B", "C", "A"}}, Case{2, 0, {"C", "A", "B"}}}) {
        Rig rig;
        rig.store({favorite("A", "a"), favorite("B", "b"), favorite("C", "c")});
        DevicesPageModel page(rig.navigator.get(), rig.ports);
        page.dropFavorite(c.from, c.slot);
        // Checked before the test runs the event loop, so the row must move in the model without
        // waiting for it. In the first case, A dropped at slot 3 of A, B, C lands last.
        EXPECT_EQ(page.list().at(2)->alias, c.stored[2]) << "the row moves at once";
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.storedAliases() == c.stored; }, 2000))
            << rig.storedAliases().join(",").toStdString();
        EXPECT_EQ(page.list().data(page.list().index(0), FavoritesListModel::NameRole).toString(),
                  c.stored[0]);
    }
}

TEST(DevicesPage, ARenameStoresWhatTheServerRunsWithAndRescans)
{
    struct Case
    {
        QVariant typed;
        QStringList calls;
    };
    // An invalid answer, an empty name and the current name "Desk" change nothing. "Studio" is
    // stored and the server restarted on the configured port 53317; it reports "Studio server" and
    // 49284, so those two are stored after it, and then the nearby list is cleared and scanned
    // anew.
    const Case cases[] = {
        {QVariant(), {}},
        {QString(), {}},
        {QString("Desk"), {}},
        {QString("Studio"),
         {"setDeviceName:Studio", "restartServer:Studio:53317", "setDeviceName:Studio server",
          "setPort:49284", "clearNearbyDevices", "smartScan:networkChanged"}},
    };
    for (const Case &c : cases) {
        Rig rig;
        core::ServerState running;
        running.alias = "Studio server";
        running.port = 49284;
        rig.restarted = running;
        DevicesPageModel page(rig.navigator.get(), rig.ports);
        page.renameThisDevice();
        rig.answerTopRoute(c.typed);
        rig.settle();
        EXPECT_EQ(rig.calls, c.calls) << c.typed.toString().toStdString();
    }
}

TEST(DevicesPage, ARenameWhoseServerCannotRestartShowsWhyAndKeepsTheName)
{
    Rig rig;
    rig.restartFails = true;
    DevicesPageModel page(rig.navigator.get(), rig.ports);
    page.renameThisDevice();
    rig.answerTopRoute(QString("Studio"));
    rig.settle();
    // The name is written before the restart is tried, so the failure leaves it in place and stops
    // the steps that would follow.
    EXPECT_EQ(rig.calls, QStringList({"setDeviceName:Studio", "restartServer:Studio:53317"}));
    EXPECT_EQ(rig.settings.deviceName, "Studio");
    EXPECT_TRUE(rig.navigator->toastError());
    EXPECT_TRUE(rig.navigator->toastMessage().contains("Address already in use"));
}

TEST(PairingRequest, ApprovingStoresTheFavouriteBeforeAnsweringAndOnlyTheFirstAnswerCounts)
{
    Rig rig;
    auto channel = std::make_shared<core::PairResponseChannel>();
    bool storedWhenAnswered = false;
    QObject::connect(channel.get(), &core::PairResponseChannel::finished, [&] {
        // Sampled at the moment the answer is given; a look at the store after runApprove() could
        // not tell which came first.
        storedWhenAnswered = rig.storedAliases() == QStringList{"Phone"};
    });
    PairingRequestModel page(favorite("Phone", "ABCD"), channel, rig.navigator.get(), rig.ports);
    bool closed = false;
    QObject::connect(&page, &PairingRequestModel::closeRequested, [&] { closed = true; });

    awaitTask(page.runApprove());
    EXPECT_EQ(channel->answer(), std::optional<bool>(true));
    EXPECT_TRUE(storedWhenAnswered);
    EXPECT_TRUE(closed);
    EXPECT_EQ(rig.navigator->toastMessage(), "Paired with Phone");
    // Late answers, one from declining and one from the page going, must not replace the yes
    // already given.
    page.decline();
    page.pageClosed();
    EXPECT_EQ(channel->answer(), std::optional<bool>(true));
}

TEST(PairingRequest, AFailedStoreAnswersNothingAndKeepsThePageForAnotherTry)
{
    Rig rig;
    rig.storeFails = true;
    auto channel = std::make_shared<core::PairResponseChannel>();
    PairingRequestModel page(favorite("Phone", "ABCD"), channel, rig.navigator.get(), rig.ports);
    awaitTask(page.runApprove());
    // Still open, so the request stays unanswered and approval can be tried again; closing the
    // page is what finally answers no.
    EXPECT_FALSE(channel->isClosed());
    EXPECT_TRUE(rig.navigator->toastError());
    page.pageClosed();
    EXPECT_EQ(channel->answer(), std::optional<bool>(false));
}

TEST(PairingRequest, ThePageGoingAnswersNoToItsOwnRequestAndNeverToALaterOne)
{
    Rig rig;
    auto server = std::make_shared<core::Notifier<std::optional<core::ServerState>>>();
    WindowUiPort port(rig.navigator.get(), server, [] {});
    DevicesViews views(rig.navigator.get(), rig.ports);
    port.setPairingPage([&views](core::FavoriteDevice prepared,
                                 std::shared_ptr<core::PairResponseChannel> channel) {
        return views.openPairingRequestPage(std::move(prepared), std::move(channel));
    });
    auto firstPrompt = std::make_shared<core::PairResponseChannel>();
    core::ServerState state;
    state.pairResponseHandler = firstPrompt;
    server->setState(state);

    bool pageDone = false;
    // The task's inputs are parameters and not captures: the closure is a temporary gone after
    // this statement, while the coroutine lives on until the page closes. The parameters are kept
    // in its frame.
    [](WindowUiPort &port, bool &done) -> QCoro::Task<void> {
        co_await port.openPairingRequestPage(favorite("Phone", "ABCD"));
        done = true;
    }(port, pageDone);
    // A QCoro task starts at once and runs to its first suspension, so the page is open without
    // spinning the event loop.
    ASSERT_EQ(rig.navigator->depth(), 1);

    // The server restarted and another peer asks meanwhile.
    auto laterPrompt = std::make_shared<core::PairResponseChannel>();
    state.pairResponseHandler = laterPrompt;
    server->setState(state);

    rig.navigator->popRoute(); // Back
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageDone; }, 1000));
    // The page keeps the channel it was opened with; looking up the current handler on closing
    // would have answered the later peer.
    EXPECT_EQ(firstPrompt->answer(), std::optional<bool>(false));
    EXPECT_FALSE(laterPrompt->isClosed());
}

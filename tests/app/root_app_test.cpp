/*
 * Exercises the welcome overlay, the reaction to network changes and the theme inputs without a
 * window, a disk or a real network. Each test builds a Root, which fills a state container with an
 * in-memory store and fixed system colours, and then creates the object under test from that
 * container. Network actions only note their names in a list, and store writes can be made to fail
 * by a flag. The tests judge the outcome from that list, the store's values, the public properties
 * and the change signals.
 */
#include "app/root_app.h"
#include "core/core_providers.h"
#include "core/key_value_store.h"
#include "core/settings_fakes.h"
#include "core/settings_keys.h"
#include "core/settings_notifier.h"
#include "support/async.h"
#include "support/await_task.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::core;
using namespace zarvelo::test;
namespace keys = zarvelo::core::settings_keys;

namespace {

// A store in memory whose writes can be refused.
class RefusingStore final : public MemoryKeyValueStore
{
public:
    using MemoryKeyValueStore::MemoryKeyValueStore;
    // Off at first, so a test can build its objects normally and refuse only the writes that
    // follow.
    bool refuse = false;
    QCoro::Task<> apply(std::vector<StoreChange> changes) override
    {
        // Goes through the override below, so one flag governs both ways of writing. A refusal
        // here is stored in the task and reaches the caller when it awaits it.
        applyBlocking(std::move(changes));
        co_return;
    }
    void applyBlocking(std::vector<StoreChange> changes) override
    {
        // Thrown before the base class sees the changes, so a refused write leaves the old values
        // in place, as a full disk should.
        if (refuse)
            throw StoreWriteError("disk full");
        MemoryKeyValueStore::applyBlocking(std::move(changes));
    }
};

// The surroundings of one test. The object under test uses the container, and the actions point
// back to this object, so it must be declared first and outlive them.
struct Root
{
    // Shared with the persistence service, which lets a test switch on refusal or read the stored
    // values while the service is using the same store.
    std::shared_ptr<RefusingStore> store;
    StateContainer container;
    QStringList network;
    // What the first network action answers. It is read when the action runs, so it may be set
    // after construction.
    bool multicastRestarts = false;

    explicit Root(StoreValue settings = StoreValue::object(),
                  std::optional<SystemColors> colors = std::nullopt)
        : store(std::make_shared<RefusingStore>(std::move(settings)))
    {
        container.supply(core::localePortProvider, std::shared_ptr<core::LocalePort>(std::make_shared<zarvelo::test::RecordingLocalePort>()));
        container.supply(persistenceProvider,
                         std::make_shared<PersistenceService>(store, QStringLiteral("/tmp/inbox")));
        container.supply(dynamicColorsProvider, colors);
    }

    app::NetworkChangeActions actions()
    {
        // Both lambdas capture this object by pointer. They never suspend, so each call has
        // finished with the pointer when it returns.
        return {[this]() -> QCoro::Task<bool> {
                    network << "restartMulticast";
                    co_return multicastRestarts;
                },
                [this]() -> QCoro::Task<void> {
                    network << "refreshKnownDevices";
                    co_return;
                }};
    }
};

TEST(RootBody, TheWelcomeOverlayCoversTheHomePageUntilItIsFinishedOnce)
{
    Root first;
    app::RootBody body(first.container.readShared(persistenceProvider));
    EXPECT_TRUE(body.showWelcome());
    EXPECT_EQ(body.overlayKey(), QStringLiteral("welcome"));

    QSignalSpy changed(&body, &app::RootBody::showWelcomeChanged);
    body.finishWelcome();
    EXPECT_FALSE(body.showWelcome());
    EXPECT_EQ(body.overlayKey(), QStringLiteral("welcome-completed"));
    EXPECT_EQ(changed.count(), 1);
    // Asks the store and not the body, which shows that the completion was saved and not just
    // remembered.
    EXPECT_EQ(first.store->value(keys::welcomeCompleted), StoreValue(true));

    // A fresh root whose store already holds the flag plays the part of the next start.
    Root next(StoreValue{{keys::welcomeCompleted, true}});
    EXPECT_FALSE(app::RootBody(next.container.readShared(persistenceProvider)).showWelcome());
}

TEST(RootBody, AWelcomeCompletionThatCannotBeStoredKeepsThePagesUp)
{
    Root root;
    root.store->refuse = true;
    app::RootBody body(root.container.readShared(persistenceProvider));
    // The refused write must not escape as an exception, which would fail the test, and must not
    // hide the pages either.
    body.finishWelcome();
    EXPECT_TRUE(body.showWelcome());
}

TEST(NetworkChange, RestartsMulticastOrElseReprobesTheKnownDevices)
{
    for (const bool restarts : {true, false}) {
        Root root;
        root.multicastRestarts = restarts;
        awaitTask(app::onNetworkStateChange(root.actions()));
        // The lists are compared whole, so the order counts, and so does the absence of the second
        // action when multicast did restart.
        const QStringList expected = restarts
                                         ? QStringList{"restartMulticast"}
                                         : QStringList{"restartMulticast", "refreshKnownDevices"};
        EXPECT_EQ(root.network, expected);
    }
}

TEST(RootApp, EveryChangeOfTheNetworkStateRunsTheNetworkReaction)
{
    Root root;
    // Created before the states are set, so that it is there to observe each change.
    app::RootApp app(root.container, root.actions());
    auto &state = root.container.read(networkStateProvider);
    state.setState(NetworkState{{QStringLiteral("192.168.1.4")}, true});
    // Equal to the state before it, so it must not count as a change.
    state.setState(NetworkState{{QStringLiteral("192.168.1.4")}, true});
    state.setState(NetworkState{{QStringLiteral("10.0.0.2")}, true});
    // Two real changes remain, and each notes two names because multicastRestarts is false: 2 x 2
    // = 4 entries.
    ASSERT_TRUE(runUntil([&] { return root.network.size() == 4; }));
    EXPECT_EQ(app.networkChangesHandled(), 2);
}

TEST(RootApp, ThemeInputsFollowThemeModeAndPrimaryColourOnly)
{
    // The store names no primary colour, so the seed expected below is the one of the system
    // colours.
    Root root(StoreValue{{keys::themeMode, "dark"}}, SystemColors{ColorScheme{0xff336699}});
    app::RootApp app(root.container, root.actions());
    EXPECT_EQ(app.title(), QStringLiteral("Zarvelo"));
    EXPECT_EQ(app.themeMode(), QStringLiteral("dark"));
    EXPECT_EQ(app.seedColor(), QVariant::fromValue(quint32(0xff336699)));

    // Attached after the first reads, so it counts only what the setters cause: none for the grid
    // view, then one each for mode and colour.
    QSignalSpy changed(&app, &app::RootApp::themeInputsChanged);
    auto &settings = root.container.read(settingsProvider);
    awaitTask(settings.setGridView(false));
    EXPECT_EQ(changed.count(), 0);
    awaitTask(settings.setThemeMode(ThemeMode::light));
    awaitTask(settings.setPrimaryColor(ArgbColor{0xff2e9aa5}));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(app.themeMode(), QStringLiteral("light"));
    // The colour chosen in the settings now wins over the system's 0xff336699.
    EXPECT_EQ(app.seedColor(), QVariant::fromValue(quint32(0xff2e9aa5)));
}

} // namespace

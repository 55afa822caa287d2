/*
 * Wires the nearby devices registry through the state container on a manual clock and timers, a
 * fake prober and an in-memory store, then steers it through the server state. The fakes are
 * supplied before the registry is read, so that it is built on them. The test changes the server
 * state in place and checks what follows from it: whose fingerprints count as busy, and whether
 * the heartbeat may probe.
 */
#include "core/core_providers.h"
#include "core/persistence_service.h"
#include "core/settings_fakes.h"
#include "discovery/registry/busy_peer_sources.h"
#include "discovery/registry_fixture.h"

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace std::chrono_literals;

namespace {

core::ServerState serverWithSession(core::SessionStatus status)
{
    core::ReceiveSessionState session;
    session.status = status;
    // "Sender" is the fingerprint here, the value the busy set is searched for; the alias stays at
    // its default.
    session.sender = test::peer("10.0.0.5", "Sender");
    return core::ServerState{}.withPort(49284).withSession(session);
}

} // namespace

TEST(NearbyDevicesProviders, TheRegistryTreatsTheSenderOfARunningReceiveAsBusy)
{
    core::StateContainer container;
    auto clock = std::make_shared<core::ManualClock>();
    auto timers = std::make_shared<test::ManualTimers>(*clock);
    container.supply(core::clockProvider, std::shared_ptr<core::Clock>(clock));
    container.supply(core::timerSourceProvider, std::shared_ptr<core::TimerSource>(timers));
    container.supply(core::localePortProvider, std::shared_ptr<core::LocalePort>(std::make_shared<zarvelo::test::RecordingLocalePort>()));
    container.supply(core::persistenceProvider,
                     std::make_shared<core::PersistenceService>(
                         std::make_shared<core::MemoryKeyValueStore>(), QString()));
    auto prober = std::make_shared<test::FakePeerProber>();
    container.supply(discovery::peerProberProvider, std::shared_ptr<discovery::PeerProber>(prober));
    auto &registry = container.read(discovery::nearbyDevicesProvider);
    auto &server = container.read(core::serverStateProvider);

    struct Case
    {
        // Empty means that no server is running, which must give no busy peer.
        std::optional<core::ServerState> server;
        bool busy;
    } cases[] = {
        {std::nullopt, false},
        {serverWithSession(core::SessionStatus::waiting), true},
        {serverWithSession(core::SessionStatus::sending), true},
        {serverWithSession(core::SessionStatus::finished), false},
    };
    for (const Case &c : cases) {
        // The registry is read once, before the loop, so it has to work out the busy set from the
        // current state at each call.
        server.setState(c.server);
        EXPECT_EQ(registry.busyPeerFingerprints().contains("Sender"), c.busy);
    }

    // The send sessions add their own source.
    container.read(discovery::busyPeerSourcesProvider).add([] { return QSet<QString>{"Target"}; });
    EXPECT_TRUE(registry.busyPeerFingerprints().contains("Target"));

    // The heartbeat waits for a running server.
    registry.registerDevice(test::peer("10.0.0.9", "nine"));
    // The last case left a server with a finished session in place. Without it, a full minute
    // passes and the registered device is not probed.
    server.setState(std::nullopt);
    timers->advance(60s);
    EXPECT_TRUE(prober->calls.isEmpty());
    server.setState(core::ServerState{}.withPort(49284));
    timers->advance(15s);
    EXPECT_EQ(prober->calls, QStringList{"info 10.0.0.9:49284"});
}

/*
 * Checks that the state container can build a working server and discovery from what start-up
 * supplies. One test leaves the faked seams out and expects the read to throw. The other supplies
 * them, starts the server from stored settings and greets a second server, then compares what both
 * registrars recorded.
 */
#include "route_server_fixture.h"

#include "core/core_providers.h"
#include "core/key_value_store.h"
#include "core/network_log.h"
#include "core/persistence_service.h"
#include "core/security_context.h"
#include "core/settings_notifier.h"
#include "protocol/protocol_providers.h"

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::protocol;
using namespace zarvelo::test;

namespace {

// A container as start-up leaves it, with a fresh identity and the other areas' seams faked.
struct WiredContainer
{
    core::StateContainer container;
    // Kept here as well as in the container, so a test can look at what the container's objects
    // registered.
    std::shared_ptr<FakeDeviceRegistrar> registrar = std::make_shared<FakeDeviceRegistrar>();
    core::StoredSecurityContext identity = core::generateSecurityContext();

    WiredContainer()
    {
        // The store lives in memory, so each container starts without settings from an earlier
        // test.
        container.supply(core::persistenceProvider,
                         std::make_shared<core::PersistenceService>(
                             std::make_shared<core::MemoryKeyValueStore>(), QStringLiteral("/tmp")));
        container.supply(core::securityContextProvider, identity);
        container.supply(core::deviceRawInfoProvider,
                         core::DeviceRawInfo{core::DeviceType::unknown, QStringLiteral("Box")});
    }
    // Kept apart from the constructor so that a test can read a provider while these are still
    // absent.
    void supplySeams()
    {
        container.supply<DeviceRegistrar>(deviceRegistrarProvider, registrar);
        container.supply<FavoriteEndpoints>(favoriteEndpointsProvider,
                                            std::make_shared<FakeFavoriteEndpoints>());
        container.supply<AppWindowPort>(appWindowPortProvider, std::make_shared<FakeAppWindow>());
    }
};

} // namespace

TEST(ProtocolProviders, TheServerNeedsTheRegistryFavouritesAndWindowSupplied)
{
    WiredContainer wired;
    try {
        // Reading is what builds the server. All three seams are absent, and the error names the
        // registrar. FAIL is reached only if nothing was thrown.
        wired.container.read(serverProvider);
        FAIL() << "made a server without a registry";
    } catch (const core::ProviderNotInitialized &error) {
        EXPECT_STREQ(error.what(), "deviceRegistrarProvider not initialized");
    }
}

TEST(ProtocolProviders, AServerStartedFromTheSettingsIntroducesThisDeviceToAPeer)
{
    WiredContainer wired;
    wired.supplySeams();
    auto &settings = wired.container.read(core::settingsProvider);
    // Both settings must be stored before the start, which takes its alias and port from them.
    const quint16 ownPort = freeLoopbackPort();
    awaitTask(settings.setDeviceName(QStringLiteral("Wired")));
    awaitTask(settings.setPort(ownPort));

    auto &server = wired.container.read(serverProvider);
    ASSERT_TRUE(awaitTask(server.startServerFromSettings()));
    const auto &published = wired.container.read(core::serverStateProvider).state();
    ASSERT_TRUE(published);
    EXPECT_EQ(published->alias, QStringLiteral("Wired"));
    EXPECT_EQ(published->port, ownPort);

    RouteServer peer;
    const quint16 peerPort = peer.start(QStringLiteral("Peer"));
    auto &discovery = wired.container.read(peerDiscoveryProvider);
    const auto device = awaitTask(
        discovery.helloEndpoint(QStringLiteral("127.0.0.1"), peerPort, RouteServer::fingerprint()));
    ASSERT_TRUE(device);
    // The greeting works in both directions: this side registers the peer, and the peer registers
    // this device.
    ASSERT_EQ(wired.registrar->registered.size(), 1u);
    EXPECT_EQ(wired.registrar->registered[0].alias, QStringLiteral("Peer"));

    ASSERT_EQ(peer.registrar->registered.size(), 1u);
    const core::Device &me = peer.registrar->registered[0];
    EXPECT_EQ(me.alias, QStringLiteral("Wired"));
    EXPECT_EQ(me.port, ownPort);
    // The peer knows this device by the hash of the identity supplied to the container.
    EXPECT_EQ(me.fingerprint, wired.identity.certificateHash);
    // The raw info supplied above says unknown, yet the peer is told linux.
    EXPECT_EQ(me.deviceType, core::DeviceType::linux);
    EXPECT_TRUE(wired.container.read(core::networkLogProvider).state().size() >= 1);
    awaitTask(server.stopServer());
}

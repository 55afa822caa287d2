/*
 * Builds containers from the real providers and checks that they fit together, first with the
 * window left out and then with two devices talking over loopback. Each WiredContainer has its own
 * settings, identity and registries, so two of them in one process act as two machines. The second
 * test runs through an info request, a hello and a stopped server, and after each step reads the
 * registries and favourites of the side that should have changed. Names and ports go into the
 * settings before the server starts, because it takes them from there.
 */
#include "protocol/route_server_fixture.h"

#include "core/core_providers.h"
#include "core/key_value_store.h"
#include "core/network_log.h"
#include "core/persistence_service.h"
#include "core/security_context.h"
#include "core/settings_notifier.h"
#include "discovery/registry/favorite_devices_notifier.h"
#include "discovery/registry/nearby_devices_notifier.h"
#include "protocol/protocol_providers.h"

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::protocol;
using namespace zarvelo::test;

namespace {

// A container as start-up leaves it: in-memory settings, a fresh identity, the machine's
// model; everything else is made by the providers themselves.
struct WiredContainer
{
    core::StateContainer container;
    // Generated anew for each container, so the two sides of a test have different fingerprints
    // and neither takes the other for itself.
    core::StoredSecurityContext identity = core::generateSecurityContext();

    explicit WiredContainer(const QString &model = QStringLiteral("Box"))
    {
        container.supply(
            core::persistenceProvider,
            std::make_shared<core::PersistenceService>(
                std::make_shared<core::MemoryKeyValueStore>(), QStringLiteral("/tmp")));
        container.supply(core::securityContextProvider, identity);
        // The type is supplied as unknown, yet the other side later sees this device as linux.
        container.supply(core::deviceRawInfoProvider,
                         core::DeviceRawInfo{core::DeviceType::unknown, model});
    }
    // The one seam the program wires from its window.
    void supplyWindow()
    {
        // The type is spelled out because the pointer is to a FakeAppWindow while the provider
        // holds an AppWindowPort.
        container.supply<AppWindowPort>(appWindowPortProvider, std::make_shared<FakeAppWindow>());
    }
    // The certificate's hash is the name by which registries and favourites know this device.
    QString fingerprint() const { return identity.certificateHash; }
    discovery::NearbyDevicesNotifier &registry()
    {
        return container.read(discovery::nearbyDevicesProvider);
    }
    discovery::FavoriteDevicesNotifier &favorites()
    {
        return container.read(discovery::favoriteDevicesProvider);
    }
    // Starts the server on a free loopback port under `alias`, as the settings say.
    quint16 startServer(const QString &alias)
    {
        auto &settings = container.read(core::settingsProvider);
        const quint16 port = freeLoopbackPort();
        // Both settings must be stored before the start below, which reads the alias and port from
        // them.
        awaitTask(settings.setDeviceName(alias));
        awaitTask(settings.setPort(port));
        // ASSERT_TRUE returns without a value and so cannot stand in a function that returns a
        // port. The lambda gives it a void function to leave; after a failed start the port is
        // still returned and the test is marked as failed.
        [&] { ASSERT_TRUE(awaitTask(container.read(serverProvider).startServerFromSettings())); }();
        return port;
    }
    void stopServer() { awaitTask(container.read(serverProvider).stopServer()); }
};

} // namespace

TEST(ProtocolProviders, TheServerNeedsOnlyTheWindowSuppliedBeyondTheStartUpValues)
{
    WiredContainer wired;
    try {
        wired.container.read(serverProvider);
        FAIL() << "made a server without a window";
    } catch (const core::ProviderNotInitialized &error) {
        // The message names the missing provider, so this also proves that the window is the first
        // thing lacking and not one of the start-up values.
        EXPECT_STREQ(error.what(), "appWindowPortProvider not initialized");
    }
    // The earlier failure must not stick: once the window is there, reading the same provider
    // succeeds.
    wired.supplyWindow();
    EXPECT_NO_THROW(wired.container.read(serverProvider));
}

TEST(ProtocolProviders, TwoContainersFromRealPartsRegisterEachOtherOverLoopback)
{
    WiredContainer server(QStringLiteral("Server box"));
    server.supplyWindow();
    WiredContainer caller(QStringLiteral("Caller box"));
    caller.supplyWindow();
    const quint16 callerPort = freeLoopbackPort();
    awaitTask(
        caller.container.read(core::settingsProvider).setDeviceName(QStringLiteral("Caller")));
    // The caller starts no server in this test. The port matters because its hello announces it.
    awaitTask(caller.container.read(core::settingsProvider).setPort(callerPort));
    // The server remembers the caller under an address it has since left.
    awaitTask(server.favorites().dispatch(
        discovery::AddFavoriteAction{core::FavoriteDevice{.id = QStringLiteral("1"),
                                                          .fingerprint = caller.fingerprint(),
                                                          .ip = QStringLiteral("10.9.9.9"),
                                                          .port = 1,
                                                          .alias = QStringLiteral("Old name")}}));

    // Returns the port that was stored in the settings, which the published state must repeat.
    const quint16 serverPort = server.startServer(QStringLiteral("Wired"));
    const auto &published = server.container.read(core::serverStateProvider).state();
    ASSERT_TRUE(published);
    EXPECT_EQ(published->alias, QStringLiteral("Wired"));
    EXPECT_EQ(published->port, serverPort);
    const QString loopback = QStringLiteral("127.0.0.1");

    // An info request follows the caller's favourite of the server but registers nothing.
    awaitTask(caller.favorites().dispatch(
        discovery::AddFavoriteAction{core::FavoriteDevice{.id = QStringLiteral("2"),
                                                          .fingerprint = server.fingerprint(),
                                                          .ip = loopback,
                                                          .port = serverPort,
                                                          .alias = QStringLiteral("Before")}}));
    // Passes the server's fingerprint, which the device at that address is expected to have.
    const auto info =
        awaitTask(caller.registry().refreshDeviceInfo(loopback, serverPort, server.fingerprint()));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->alias, QStringLiteral("Wired"));
    // The favourite's alias goes from "Before" to "Wired" while the list of nearby devices stays
    // without the address.
    EXPECT_FALSE(caller.registry().isKnownIp(loopback));
    EXPECT_EQ(caller.favorites().state().at(0).alias, QStringLiteral("Wired"));

    // A hello registers each with the other.
    const auto answered =
        awaitTask(caller.registry().helloEndpoint(loopback, serverPort, server.fingerprint()));
    ASSERT_TRUE(answered);
    // Kept as a copy, because it is needed for the recheck below, after which the registry no
    // longer has the device.
    const auto serverSeen = caller.registry().deviceByFingerprint(server.fingerprint());
    ASSERT_TRUE(serverSeen);
    EXPECT_EQ(serverSeen->alias, QStringLiteral("Wired"));
    EXPECT_EQ(serverSeen->port, serverPort);

    const auto callerSeen = server.registry().deviceByFingerprint(caller.fingerprint());
    ASSERT_TRUE(callerSeen);
    EXPECT_EQ(callerSeen->alias, QStringLiteral("Caller"));
    EXPECT_EQ(callerSeen->ip, loopback);
    // This is the port from the caller's settings, not the one its connection came from.
    EXPECT_EQ(callerSeen->port, callerPort);
    EXPECT_EQ(callerSeen->deviceModel, QStringLiteral("Caller box"));
    EXPECT_EQ(callerSeen->deviceType, core::DeviceType::linux);
    const core::FavoriteDevice followed = server.favorites().state().at(0);
    EXPECT_EQ(followed.ip, loopback);
    EXPECT_EQ(followed.port, callerPort);
    EXPECT_EQ(followed.alias, QStringLiteral("Caller"));
    EXPECT_FALSE(caller.container.read(core::networkLogProvider).state().empty());

    // Once the server stops its address answers nothing, not even over the connection the
    // caller keeps from before; a recheck then drops the server from the caller's list.
    server.stopServer();
    // No fingerprint is expected this time, so the empty result comes from the silent address and
    // not from a mismatch.
    EXPECT_FALSE(
        awaitTask(caller.registry().refreshDeviceInfo(loopback, serverPort, std::nullopt)));
    EXPECT_FALSE(awaitTask(caller.registry().recheckPeer(*serverSeen)));
    EXPECT_FALSE(caller.registry().deviceByFingerprint(server.fingerprint()));
}

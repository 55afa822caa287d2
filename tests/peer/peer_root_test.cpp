/*
 * Builds peers from real parts inside state containers, checks that the providers lead to the
 * root's own objects, then lets two such peers meet over loopback. A WiredContainer gets its
 * start-up values in the constructor, build() adds the PeerRoot, and only after that can the
 * server be read and started, because the root fills the provider slots. Alias and port go into
 * the settings before the server starts, as it takes them from there. What one side learns of the
 * other is read back through its registry and favourites.
 */
#include "core/settings_fakes.h"
#include "protocol/route_server_fixture.h"

#include "core/core_providers.h"
#include "core/key_value_store.h"
#include "core/network_log.h"
#include "core/persistence_service.h"
#include "core/security_context.h"
#include "core/settings_notifier.h"
#include "discovery/registry/favorite_devices_notifier.h"
#include "discovery/registry/nearby_devices_notifier.h"
#include "peer/peer_root.h"
#include "protocol/protocol_providers.h"
#include "support/fake_ui_port.h"

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::protocol;
using namespace zarvelo::test;

namespace {

// A container as start-up leaves it: in-memory settings, a fresh identity, the machine's
// model; the peer is built into it by the root.
struct WiredContainer
{
    core::StateContainer container;
    // Generated anew for each container, so two containers in one test have different fingerprints
    // and can tell each other apart.
    core::StoredSecurityContext identity = core::generateSecurityContext();
    // Declared last so that it is destroyed first, while the container it was built into still
    // exists.
    std::unique_ptr<peer::PeerRoot> root;

    // The model is what other peers get to see: the second test passes "Caller box" here and reads
    // it back from the server's registry.
    explicit WiredContainer(const QString &model = QStringLiteral("Box"))
    {
        container.supply(core::localePortProvider, std::shared_ptr<core::LocalePort>(std::make_shared<zarvelo::test::RecordingLocalePort>()));
        container.supply(
            core::persistenceProvider,
            std::make_shared<core::PersistenceService>(
                std::make_shared<core::MemoryKeyValueStore>(), QStringLiteral("/tmp")));
        container.supply(core::securityContextProvider, identity);
        container.supply(core::deviceRawInfoProvider,
                         core::DeviceRawInfo{core::DeviceType::unknown, model});
    }
    ~WiredContainer()
    {
        // A container that was never built has no server to stop. This also runs for a server that
        // was never started and for one a test has already stopped, so stopServer() has to accept
        // both.
        if (root)
            awaitTask(root->server().stopServer());
    }
    // The ports the program builds from its window.
    static peer::PeerPorts ports()
    {
        // Fresh fakes on each call, so two containers share no window or UI state.
        peer::PeerPorts ports;
        ports.ui = std::make_shared<FakeUiPort>();
        ports.window = std::make_shared<FakeAppWindow>();
        ports.endWindow = []() -> QCoro::Task<void> { co_return; };
        return ports;
    }
    void build() { root = std::make_unique<peer::PeerRoot>(container, ports()); }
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
        // Both settings have to be written before the start below, which is given no alias or port
        // of its own.
        const quint16 port = freeLoopbackPort();
        awaitTask(settings.setDeviceName(alias));
        awaitTask(settings.setPort(port));
        // ASSERT_TRUE leaves the enclosing function with a bare return, which a function returning
        // quint16 does not allow, so the lambda takes that return instead. A failed start is
        // therefore recorded as a failure, but the port is still returned and the test goes on.
        [&] { ASSERT_TRUE(awaitTask(container.read(serverProvider).startServerFromSettings())); }();
        return port;
    }
    void stopServer() { awaitTask(container.read(serverProvider).stopServer()); }
};

} // namespace

TEST(PeerRoot, ThePeerIsBuiltFromTheStartUpValuesAndItsPortsAndServesEveryRoute)
{
    // Nothing is made by reading a slot that only the root fills.
    WiredContainer unbuilt;
    try {
        unbuilt.container.read(serverProvider);
        // Reached only when the read above did not throw. Other exception types are not caught
        // here and fail the test by escaping.
        FAIL() << "made a server outside the root";
    } catch (const core::ProviderNotInitialized &error) {
        EXPECT_STREQ(error.what(), "serverProvider not initialized");
    }
    peer::PeerPorts windowless = WiredContainer::ports();
    // Only the window is taken away; the other ports stay in place, so the refusal can be put down
    // to the missing window.
    windowless.window = nullptr;
    EXPECT_THROW(peer::PeerRoot(unbuilt.container, windowless), std::invalid_argument);

    WiredContainer wired;
    wired.build();
    // Addresses are compared, not values: a provider that made a second instance would work with
    // state the root knows nothing of.
    EXPECT_EQ(&wired.container.read(serverProvider), &wired.root->server());
    EXPECT_EQ(&wired.container.read(sendControllerProvider), &wired.root->sends());
    EXPECT_EQ(&wired.container.read(receiveControllerProvider), &wired.root->receive());
    const quint16 port = wired.startServer(QStringLiteral("Wired"));
    // The receive routes answer for themselves: empty bodies are refused by them, not
    // by the table as unknown paths.
    for (const QByteArray route : {"pair", "pre-upload", "upload", "cancel"}) {
        const RawReply reply = call(port, "POST", "/vondex/talvic/" + route, "{}");
        // The text is checked because the status alone would not tell a route's own refusal from
        // the table's.
        EXPECT_FALSE(reply.body.contains("Route not found")) << route.toStdString();
        // An empty reply would also lack that text, so a non-zero status is needed to show that an
        // answer came at all.
        EXPECT_NE(reply.status, 0) << route.toStdString();
    }
    EXPECT_EQ(call(port, "GET", "/vondex/talvic/info").status, 200);
}

TEST(PeerRoot, TwoContainersFromRealPartsRegisterEachOtherOverLoopback)
{
    WiredContainer server(QStringLiteral("Server box"));
    server.build();
    WiredContainer caller(QStringLiteral("Caller box"));
    caller.build();
    // The caller never starts a server. The port exists only in its settings, and that is the
    // value the server is expected to learn from the hello.
    const quint16 callerPort = freeLoopbackPort();
    awaitTask(
        caller.container.read(core::settingsProvider).setDeviceName(QStringLiteral("Caller")));
    awaitTask(caller.container.read(core::settingsProvider).setPort(callerPort));
    // The server remembers the caller under an address it has since left.
    awaitTask(server.favorites().dispatch(
        discovery::AddFavoriteAction{core::FavoriteDevice{.id = QStringLiteral("1"),
                                                          .fingerprint = caller.fingerprint(),
                                                          .ip = QStringLiteral("10.9.9.9"),
                                                          .port = 1,
                                                          .alias = QStringLiteral("Old name")}}));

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
    const auto info =
        awaitTask(caller.registry().refreshDeviceInfo(loopback, serverPort, server.fingerprint()));
    ASSERT_TRUE(info);
    // The reply carries the alias the server was started with, not "Before", the name the caller
    // had stored.
    EXPECT_EQ(info->alias, QStringLiteral("Wired"));
    EXPECT_FALSE(caller.registry().isKnownIp(loopback));
    // The favourite was found by the server's fingerprint, and its alias went from "Before" to
    // "Wired" although the registry stayed empty.
    EXPECT_EQ(caller.favorites().state().at(0).alias, QStringLiteral("Wired"));

    // A hello registers each with the other.
    const auto answered =
        awaitTask(caller.registry().helloEndpoint(loopback, serverPort, server.fingerprint()));
    ASSERT_TRUE(answered);
    const auto serverSeen = caller.registry().deviceByFingerprint(server.fingerprint());
    ASSERT_TRUE(serverSeen);
    EXPECT_EQ(serverSeen->alias, QStringLiteral("Wired"));
    EXPECT_EQ(serverSeen->port, serverPort);

    const auto callerSeen = server.registry().deviceByFingerprint(caller.fingerprint());
    ASSERT_TRUE(callerSeen);
    EXPECT_EQ(callerSeen->alias, QStringLiteral("Caller"));
    EXPECT_EQ(callerSeen->ip, loopback);
    // This is the port from the caller's settings, not the one its outgoing connection happened to
    // use.
    EXPECT_EQ(callerSeen->port, callerPort);
    EXPECT_EQ(callerSeen->deviceModel, QStringLiteral("Caller box"));
    // The container was supplied with DeviceType::unknown, so the type seen here is worked out on
    // the way rather than copied from that value.
    EXPECT_EQ(callerSeen->deviceType, core::DeviceType::linux);
    const core::FavoriteDevice followed = server.favorites().state().at(0);
    EXPECT_EQ(followed.ip, loopback);
    EXPECT_EQ(followed.port, callerPort);
    EXPECT_EQ(followed.alias, QStringLiteral("Caller"));
    EXPECT_FALSE(caller.container.read(core::networkLogProvider).state().empty());

    // Once the server stops its address answers nothing, not even over the connection the
    // caller keeps from before; a recheck then drops the server from the caller's list.
    server.stopServer();
    // No fingerprint is expected this time, so a mismatch cannot be the reason for the empty
    // result.
    EXPECT_FALSE(
        awaitTask(caller.registry().refreshDeviceInfo(loopback, serverPort, std::nullopt)));
    EXPECT_FALSE(awaitTask(caller.registry().recheckPeer(*serverSeen)));
    EXPECT_FALSE(caller.registry().deviceByFingerprint(server.fingerprint()));
}

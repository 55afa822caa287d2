/*
 * Runs two real multicast services against each other over a virtual cable between two network
 * namespaces. Bob listens in the far namespace while Alice announces from this one, so the
 * datagrams cross a real kernel link. The registries are fakes, and what Bob heard is read from
 * his registry calls and his log. The link has to exist before either service opens a socket.
 */
#include "discovery/multicast/multicast_service.h"
#include "discovery/multicast/qt_multicast_socket.h"

#include "core/clock.h"
#include "discovery/fake_nearby_registry.h"
#include "support/async.h"
#include "support/await_task.h"
#include "support/fake_network_interfaces.h"
#include "support/netns.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zarvelo;
using namespace std::chrono_literals;
using discovery::MulticastService;
using discovery::fakes::FakeNearbyRegistry;
using test::FakeNetworkInterfaceSource;

namespace {

// One host: its interface list, its registry and its peer log.
struct Host
{
    explicit Host(const QString &fingerprint, const QString &iface, const QString &address)
    {
        interfaces->list = {FakeNetworkInterfaceSource::up(
            iface, 0, {FakeNetworkInterfaceSource::address(address)})};
        MulticastService::Inputs inputs;
        inputs.settings = [] {
            core::SettingsState settings;
            // Both hosts get the same port, because the sender aims at the port from its own
            // settings and the listener binds the one from its own.
            settings.multicastPort = 45873;
            return settings;
        };
        inputs.fingerprint = [fingerprint] { return fingerprint; };
        inputs.serverPort = [] { return std::optional<int>(49300); };
        // This lambda and the log one below capture this, so a Host has to stay where it was
        // built.
        inputs.registry = [this]() -> discovery::NearbyRegistryPort & { return registry; };
        inputs.addNetworkLog = [this](const QString &line) { peerLog.append(line); };
        service = std::make_unique<MulticastService>(clock, discovery::QtMulticastSocket::factory(),
                                                     interfaces, inputs);
    }

    core::SteadyClock clock;
    std::shared_ptr<FakeNetworkInterfaceSource> interfaces =
        std::make_shared<FakeNetworkInterfaceSource>();
    FakeNearbyRegistry registry;
    QStringList peerLog;
    // Declared last so that it is destroyed first, while the registry and the log its callbacks
    // use still exist.
    std::unique_ptr<MulticastService> service;
};

const QString kAliceFp = QStringLiteral("a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1");
const QString kBobFp = QStringLiteral("b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0");

} // namespace

TEST(MulticastBetweenHosts, anAnnouncementIsHeardAcrossALinkAndAnExitRemovesThePeer)
{
    QString error;
    bool ready = test::enterOwnNetworkNamespace(&error);
    test::NamedNetns far("zmcs-");
    ready = ready && far.ok();
    // The far end is moved before it gets its address, since an interface loses its addresses when
    // it changes namespace. The chain stops at the first failing command.
    if (ready)
        ready = test::ip({"link", "add", "zs1", "type", "veth", "peer", "name", "zs1p"}, &error) &&
                test::ip({"link", "set", "zs1p", "netns", far.name()}, &error) &&
                test::ip({"addr", "add", "10.61.0.1/24", "dev", "zs1"}, &error) &&
                test::ip({"link", "set", "zs1", "up"}, &error) &&
                far.exec({"addr", "add", "10.61.0.2/24", "dev", "zs1p"}, &error) &&
                far.exec({"link", "set", "lo", "up"}, &error) &&
                far.exec({"link", "set", "zs1p", "up"}, &error);
    ZARVELO_REQUIRE_NETNS(ready, (far.ok() ? error : far.error()));

    Host alice(kAliceFp, "zs1", "10.61.0.1");
    Host bob(kBobFp, "zs1p", "10.61.0.2");
    {
        // A socket belongs to the namespace it was created in. Bob therefore keeps listening on
        // zs1p after the scope ends, and Alice then sends from this side.
        test::NetnsScope scope(far);
        ASSERT_TRUE(scope.ok());
        test::awaitTask(bob.service->startMulticastListener());
    }
    ASSERT_TRUE(bob.service->isListening());
    ASSERT_TRUE(bob.service->isJoined());

    test::awaitTask(alice.service->sendAnnouncement(false, true));
    // Two calls are awaited because one datagram causes both: the record of the announcement, then
    // the hello to the sender's address with the port from the payload.
    ASSERT_TRUE(test::runUntil([&] { return bob.registry.calls.size() >= 2; }, 5s))
        << bob.registry.calls.join("; ").toStdString();
    EXPECT_THAT(bob.registry.calls,
                ::testing::ElementsAre("udp " + kAliceFp, "hello 10.61.0.1:49300 " + kAliceFp));
    EXPECT_THAT(bob.peerLog, ::testing::Contains("[UDP] Announcement from 10.61.0.1, port 49300"));

    // The fake registry has no answer set for the hello, so nothing was registered. Alice is
    // entered by hand, with her own fingerprint, because an exit removes a peer only when the
    // fingerprint matches.
    bob.registry.state.devices.insert_or_assign(
        "10.61.0.1",
        core::Device{"10.61.0.1", 49300, kAliceFp, "Alice", std::nullopt, core::DeviceType::linux});
    test::awaitTask(alice.service->sendExitAnnouncement());
    ASSERT_TRUE(test::runUntil([&] { return !bob.registry.isKnownIp("10.61.0.1"); }, 5s));
    EXPECT_THAT(bob.peerLog, ::testing::Contains("[UDP] Exit announcement from 10.61.0.1"));
}

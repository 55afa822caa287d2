/*
 * Tests the multicast service against fake sockets, a fake interface list and a clock moved by
 * hand. The service reads settings, server port and registry through callbacks, so a test changes
 * a fixture member and the next call sees it. Sending is checked through the sockets the service
 * created, receiving by delivering datagrams to its listener and reading the registry calls and
 * the peer log. An announcement uses a socket of its own, which is gone once the call is over, so
 * its traffic has to be recorded as the socket dies.
 */
#include "discovery/multicast/multicast_service.h"

#include "core/clock.h"
#include "discovery/fake_multicast_socket.h"
#include "discovery/fake_nearby_registry.h"
#include "support/async.h"
#include "support/await_task.h"
#include "support/fake_network_interfaces.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zarvelo;
using namespace std::chrono_literals;
using discovery::MulticastService;
using discovery::fakes::FakeNearbyRegistry;
using test::FakeMulticastSocket;
using test::FakeNetworkInterfaceSource;
using ::testing::ElementsAre;

namespace {

const QString kOwnFp = QStringLiteral("00aa11bb22cc33dd44ee55ff6677889900aabbcc");
const QString kBobFp = QStringLiteral("b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0");

class MulticastServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two interfaces are up, so one round of sending gives two datagrams. The counts of 2, 4
        // and 6 in the tests rest on this.
        interfaces->list = {FakeNetworkInterfaceSource::up("eth0", 2, {address("10.0.0.5")}),
                            FakeNetworkInterfaceSource::up("wlan0", 3, {address("192.168.1.20")})};
        MulticastService::Inputs inputs;
        inputs.settings = [this] { return settings; };
        inputs.fingerprint = [] { return kOwnFp; };
        inputs.serverPort = [this] { return serverPort; };
        inputs.registry = [this]() -> discovery::NearbyRegistryPort & { return registry; };
        inputs.addNetworkLog = [this](const QString &line) { peerLog.append(line); };
        service = std::make_unique<MulticastService>(clock, socketFactory(), interfaces, inputs);
    }

    // Sockets the service makes; each is kept as a record once the service drops it.
    std::function<std::unique_ptr<discovery::MulticastSocket>()>
    socketFactory(QSet<QString> refuseSend = {})
    {
        // The service owns the socket it receives, while the fixture keeps a bare pointer to look
        // inside. The set of refusing interfaces is captured by value, so the factory can outlive
        // the call that made it.
        return [this, refuseSend] {
            auto socket = std::make_unique<FakeMulticastSocket>();
            socket->refuseSend = refuseSend;
            socket->onDestroyed = [this](const FakeMulticastSocket &gone) {
                // The traffic has to be copied here, as the fake is about to disappear. Its
                // pointer leaves the list in the same step, so the list holds no dangling entry.
                dropped.push_back({gone.sent, gone.closed, gone.boundPort, gone.loopback});
                sockets.removeOne(const_cast<FakeMulticastSocket *>(&gone));
            };
            sockets.append(socket.get());
            return socket;
        };
    }

    struct SocketRecord
    {
        QList<FakeMulticastSocket::Sent> sent;
        bool closed = false;
        std::optional<quint16> boundPort;
        bool loopback = true;
    };

    static core::SystemInterfaceAddress address(const QString &ip)
    {
        return FakeNetworkInterfaceSource::address(ip);
    }

    void announce(bool burst, bool force = false)
    {
        test::awaitTask(service->sendAnnouncement(burst, force));
    }

    // Each copy as "<payload> -> <port> on <interface>".
    QStringList sent() const
    {
        // Dropped sockets are read before living ones, so the lines are grouped by socket. Within
        // one socket they keep the order of sending.
        QList<FakeMulticastSocket::Sent> all;
        for (const SocketRecord &record : dropped)
            all += record.sent;
        for (const FakeMulticastSocket *socket : sockets)
            all += socket->sent;
        QStringList lines;
        {
            for (const auto &datagram : all)
                lines.append(QStringLiteral("%1 -> %2 on %3")
                                 .arg(QString::fromUtf8(datagram.payload))
                                 .arg(datagram.port)
                                 .arg(datagram.iface ? datagram.iface->name : "-"));
        }
        return lines;
    }

    FakeMulticastSocket &listener()
    {
        // The newest socket is the listener as long as no announcement is under way, since
        // announcement sockets are gone once their call has been awaited. The reference becomes
        // invalid when the listener is stopped or restarted.
        EXPECT_TRUE(service->isListening());
        return *sockets.last();
    }

    core::ManualClock clock;
    core::SettingsState settings;
    std::optional<int> serverPort = 49300;
    FakeNearbyRegistry registry;
    std::shared_ptr<FakeNetworkInterfaceSource> interfaces =
        std::make_shared<FakeNetworkInterfaceSource>();
    QList<FakeMulticastSocket *> sockets; // alive, owned by the service
    std::vector<SocketRecord> dropped;
    QStringList peerLog;
    // Declared last so that it is destroyed first: the sockets it still owns then report to
    // dropped and sockets, which must be alive at that moment.
    std::unique_ptr<MulticastService> service;
};

} // namespace

TEST_F(MulticastServiceTest, anAnnouncementCarriesTheServerPortAndGoesOutOnEveryInterface)
{
    // Two ports are in play. The payload carries 49300, the port of the running server, while the
    // datagram goes to 50000, because no multicast port is set and the configured port takes its
    // place.
    settings.port = 50000;
    announce(false);
    EXPECT_THAT(sent(), ElementsAre("F10|" + kOwnFp + "|49300 -> 50000 on eth0",
                                    "F10|" + kOwnFp + "|49300 -> 50000 on wlan0"));
    EXPECT_THAT(peerLog, ElementsAre("[UDP] Announcement of this device to 224.0.0.192"));
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_TRUE(sockets.isEmpty());
    EXPECT_TRUE(dropped[0].closed) << "each announcement closes its own socket";
    EXPECT_EQ(dropped[0].boundPort, quint16(40000)) << "bound to any port";
    // With loopback off, this host's own listeners do not get the announcement back.
    EXPECT_FALSE(dropped[0].loopback);
}

TEST_F(MulticastServiceTest, aBurstSendsThreeCopiesOnEachInterfaceWithPausesBetween)
{
    settings.multicastPort = 45000;
    // Real time is measured because the pauses run on real timers; the fixture's manual clock
    // stands still throughout this test.
    const auto started = std::chrono::steady_clock::now();
    announce(true);
    const QString copy = "F10|" + kOwnFp + "|49300 -> 45000 on ";
    // One copy goes out on both interfaces before the next round starts, so the names alternate
    // instead of coming in blocks of three.
    EXPECT_THAT(sent(), ElementsAre(copy + "eth0", copy + "wlan0", copy + "eth0", copy + "wlan0",
                                    copy + "eth0", copy + "wlan0"));
    // Two pauses between three copies; Qt's coarse timers may fire up to 5 % early.
    EXPECT_GE(std::chrono::steady_clock::now() - started,
              2 * MulticastService::kBurstSpacing * 9 / 10);
}

TEST_F(MulticastServiceTest, announcementsAreAtLeastTenSecondsApartUnlessForced)
{
    announce(false);
    clock.advance(9s);
    // A burst would add six datagrams, so the unchanged count of 2 shows that the gate holds back
    // the whole burst and not just its repeats.
    announce(true);
    EXPECT_EQ(sent().size(), 2) << "a second announcement 9 s later is held back";
    announce(false, true);
    EXPECT_EQ(sent().size(), 4) << "a forced one always goes";
    // The clock now reads 19 s after the start and 10 s after the forced send at 9 s, so exactly
    // 10 s is already enough.
    clock.advance(10s);
    announce(false);
    EXPECT_EQ(sent().size(), 6) << "10 s after the last one the gate opens";
}

TEST_F(MulticastServiceTest, withoutServerOrDiscoveryOnlyTheExitAnnouncementGoesOut)
{
    serverPort.reset();
    announce(false, true);
    // The two conditions are tried one at a time: first no server with discovery on, now a server
    // with discovery off. Force is set in both calls, so it lifts the time gate but neither of
    // these conditions.
    registry.state.discoverable = false;
    serverPort = 49300;
    test::awaitTask(service->announceDevice(true, true));
    EXPECT_TRUE(sent().isEmpty());

    // With the server gone as well, both conditions are unmet, and the exit still goes out. Peers
    // can thus be told that the device leaves after its server has stopped.
    serverPort.reset();
    test::awaitTask(service->sendExitAnnouncement());
    EXPECT_THAT(sent(), ElementsAre("F10|" + kOwnFp + "|exit -> 49284 on eth0",
                                    "F10|" + kOwnFp + "|exit -> 49284 on wlan0"));
    EXPECT_THAT(peerLog, ElementsAre("[UDP] Sending exit announcement to 224.0.0.192"));

    registry.state.discoverable = true;
    serverPort = 49300;
    // The clock has not moved since the blocked attempts and the exit. This unforced announcement
    // passing shows that none of them started the gate: two exit datagrams plus two new ones make
    // 4.
    announce(false);
    EXPECT_EQ(sent().size(), 4) << "an exit announcement does not start the 10 s gate";
}

TEST_F(MulticastServiceTest, anInvalidGroupOrARefusingNetworkEndsInOneUdpLine)
{
    settings.multicastGroup = "not-a-group";
    announce(false);
    // The line about the announcement is written before the group is checked, so the complaint is
    // the second entry.
    ASSERT_EQ(peerLog.size(), 2);
    EXPECT_TRUE(peerLog[1].startsWith("[UDP] Invalid multicast group"));

    settings.multicastGroup = "224.0.0.192";
    peerLog.clear();
    interfaces->list = {FakeNetworkInterfaceSource::up("eth0", 2, {address("10.0.0.5")})};
    service->clearInterfaceCache();
    // The refusing sockets come from a factory given at construction, so this case needs a second
    // service. It shares the fixture's clock, interfaces and log.
    MulticastService::Inputs inputs;
    inputs.settings = [this] { return settings; };
    inputs.fingerprint = [] { return kOwnFp; };
    inputs.serverPort = [this] { return serverPort; };
    inputs.registry = [this]() -> discovery::NearbyRegistryPort & { return registry; };
    inputs.addNetworkLog = [this](const QString &line) { peerLog.append(line); };
    MulticastService refused(clock, socketFactory({"eth0"}), interfaces, inputs);
    // A burst is requested, yet one refusal line is expected: the failure is not logged again for
    // each of the three copies.
    test::awaitTask(refused.sendAnnouncement(true, false));
    EXPECT_THAT(peerLog, ElementsAre("[UDP] Announcement of this device to 224.0.0.192",
                                     "[UDP] eth0: Network is unreachable"));
    // The socket has to be closed on the failing path too.
    EXPECT_TRUE(dropped.back().closed);
}

TEST_F(MulticastServiceTest, awdlLlwAndLoopbackOnlyInterfacesAreNeverJoined)
{
    // The name check ignores case, as LLW0 shows. The entries lo and nothing0 drop out because
    // they have no address beyond loopback, while eth0 stays since one of its two addresses is a
    // usable one.
    interfaces->list = {
        FakeNetworkInterfaceSource::up("awdl0", 5, {address("169.254.1.1")}),
        FakeNetworkInterfaceSource::up("LLW0", 6, {address("169.254.1.2")}),
        FakeNetworkInterfaceSource::up("lo", 1, {address("127.0.0.1")}),
        FakeNetworkInterfaceSource::up("nothing0", 7, {}),
        FakeNetworkInterfaceSource::up("eth0", 2, {address("127.0.0.2"), address("10.0.0.5")}),
    };
    QStringList names;
    for (const auto &iface : service->cachedNetworkInterfaces())
        names.append(iface.name);
    EXPECT_THAT(names, ElementsAre("eth0"));

    // The list is kept for 5 s.
    interfaces->list.clear();
    // The source is empty by now, so whatever still comes back is the cached list. It is served at
    // an age of 4 s and read anew at exactly 5 s.
    clock.advance(4s);
    EXPECT_EQ(service->cachedNetworkInterfaces().size(), 1);
    clock.advance(1s);
    EXPECT_TRUE(service->cachedNetworkInterfaces().isEmpty());
}

TEST_F(MulticastServiceTest, theListenerBindsTheTcpPortWhenNoMulticastPortIsSet)
{
    settings.port = 50000;
    test::awaitTask(service->startMulticastListener());
    EXPECT_EQ(listener().boundPort, quint16(50000));
    EXPECT_TRUE(service->isJoined());
    // Starting again while listening replaces the socket: the old one is closed and dropped, and
    // the log says Restarting instead of Starting.
    test::awaitTask(service->startMulticastListener());
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_TRUE(dropped[0].closed);
    EXPECT_THAT(peerLog, ElementsAre("[UDP] Starting multicast listener on 50000",
                                     "[UDP] Restarting multicast listener on 50000"));
    // The result tells whether there was a listener to stop, so a second stop is harmless and
    // gives false.
    EXPECT_TRUE(test::awaitTask(service->stopMulticastListener()));
    EXPECT_FALSE(test::awaitTask(service->stopMulticastListener()));
}

TEST_F(MulticastServiceTest, theListenerAnswersAnnouncementsWithAHelloProbe)
{
    core::Device bob{"10.0.0.9", 49300, kBobFp, "Bob", std::nullopt, core::DeviceType::linux};
    // With an answer in place the hello succeeds, which leads to the register call expected below.
    registry.answers["10.0.0.9"] = bob;
    test::awaitTask(service->startMulticastListener());
    // Removes the line about starting the listener, so that the log holds just what the datagrams
    // cause.
    peerLog.clear();
    const QHostAddress from("10.0.0.9");
    const QByteArray fp = kBobFp.toUtf8();

    // Of the seven datagrams this is the one that reaches the registry. The next three are dropped
    // without a log line: our own fingerprint, a missing field and a foreign tag. The last three
    // leave one line each.
    listener().deliver("F11|" + fp + "|49300|x", from);
    listener().deliver("F10|" + kOwnFp.toUtf8() + "|49284", from); // our own
    listener().deliver("F10|" + fp, from);                         // too short
    listener().deliver("G10|" + fp + "|49300", from);
    listener().deliver("F10|" + fp + "|0", from);
    // The line break in the port field must appear in the log as a backslash and an n, so that one
    // datagram cannot write a second log line.
    listener().deliver("F10|" + fp + "|70000\n[TCP] forged", from);
    listener().deliver("F10|\xff|1", from);
    // The hello and the registration finish asynchronously, so the event loop has to run before
    // the calls are compared.
    test::runFor(20ms);

    EXPECT_THAT(registry.calls, ElementsAre("udp " + kBobFp, "hello 10.0.0.9:49300 " + kBobFp,
                                            "register 10.0.0.9"));
    EXPECT_THAT(peerLog, ElementsAre("[UDP] Announcement from 10.0.0.9, port 49300",
                                     "[UDP] Announcement from 10.0.0.9 with invalid port 0",
                                     "[UDP] Announcement from 10.0.0.9 with invalid port "
                                     "70000\\n[TCP] forged",
                                     "[UDP] Announcement from 10.0.0.9 is not valid UTF-8"));
}

TEST_F(MulticastServiceTest, anExitRemovesThePeerOnlyWhenTheFingerprintMatches)
{
    core::Device bob{"10.0.0.9", 49300, kBobFp, "Bob", std::nullopt, core::DeviceType::linux};
    registry.state.devices.insert_or_assign(bob.ip, bob);
    test::awaitTask(service->startMulticastListener());
    peerLog.clear();

    // The sender address belongs to Bob but the fingerprint does not, so he stays known and
    // nothing is logged.
    listener().deliver("F10|c0c0|exit", QHostAddress("10.0.0.9"));
    test::runFor(10ms);
    EXPECT_TRUE(registry.isKnownIp("10.0.0.9"));
    EXPECT_TRUE(peerLog.isEmpty());

    // Fingerprints are compared without regard to case: the upper-case form still matches the
    // stored lower-case one.
    listener().deliver("F10|" + kBobFp.toUpper().toUtf8() + "|exit", QHostAddress("10.0.0.9"));
    test::runFor(10ms);
    EXPECT_FALSE(registry.isKnownIp("10.0.0.9"));
    EXPECT_THAT(peerLog, ElementsAre("[UDP] Exit announcement from 10.0.0.9"));
}

TEST_F(MulticastServiceTest, announcementsAreIgnoredWhileNoServerRunsOrDiscoveryIsOff)
{
    test::awaitTask(service->startMulticastListener());
    // The listener keeps running through both cases. First the server is missing while discovery
    // is on, then the server is back and discovery is off; either one is enough to ignore a peer.
    serverPort.reset();
    listener().deliver("F10|" + kBobFp.toUtf8() + "|49300", QHostAddress("10.0.0.9"));
    serverPort = 49300;
    registry.state.discoverable = false;
    listener().deliver("F10|" + kBobFp.toUtf8() + "|49300", QHostAddress("10.0.0.9"));
    // Gives a late probe time to show up, so that an empty call list means more than having looked
    // too early.
    test::runFor(10ms);
    EXPECT_TRUE(registry.calls.isEmpty());
}

TEST_F(MulticastServiceTest, restartingListensAgainRefreshesAndAnnouncesOnce)
{
    test::awaitTask(service->startMulticastListener());
    announce(false); // starts the gate: the restart's announcement is forced through it
    EXPECT_TRUE(test::awaitTask(service->restartMulticastDiscovery()));
    test::runFor(20ms);
    EXPECT_TRUE(service->isListening());
    EXPECT_THAT(registry.calls, ElementsAre("refresh force=0"));
    // Two datagrams come from the announcement above and two from the restart. A burst would have
    // brought the total to 8.
    EXPECT_EQ(sent().size(), 4) << "one more copy per interface";

    // With scanning switched off, a restart still stops the running listener but does not start a
    // new one, and reports false.
    settings.multicastScan = false;
    EXPECT_FALSE(test::awaitTask(service->restartMulticastDiscovery()));
    EXPECT_FALSE(service->isListening());
}

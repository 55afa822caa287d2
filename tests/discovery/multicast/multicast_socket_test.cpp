/*
 * Exercises the real Qt multicast socket on Linux network namespaces joined by virtual cables, and
 * the sending loop on a fake socket. Joining a group on an interface does double duty: it lets a
 * socket hear that network and selects where sendOnJoinedInterfaces sends. The tests bind first,
 * then join, then send or wait. Receivers are opened inside the far namespaces and afterwards read
 * from this one.
 */
#include "discovery/multicast/qt_multicast_socket.h"
#include "discovery/fake_multicast_socket.h"
#include "support/async.h"
#include "support/netns.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zarvelo;
using namespace std::chrono_literals;
using discovery::MulticastInterface;
using discovery::QtMulticastSocket;

namespace {

const QHostAddress group(QStringLiteral("224.0.0.192"));
constexpr quint16 groupPort = 45871;

// This process's namespace joined to two others, each by its own veth pair and subnet
// (10.61.0.0/24 over zs1, 10.62.0.0/24 over zs2). No route covers the multicast range.
struct TwoNetworks
{
    std::unique_ptr<test::NamedNetns> first;
    std::unique_ptr<test::NamedNetns> second;
    QString error;

    // Entering the own namespace comes first, because the links and addresses are then created
    // there and not on the machine's real network. On failure, error holds the reason for the skip
    // or failure message.
    bool make()
    {
        if (!test::enterOwnNetworkNamespace(&error))
            return false;
        first = std::make_unique<test::NamedNetns>("zmc1-");
        second = std::make_unique<test::NamedNetns>("zmc2-");
        if (!first->ok() || !second->ok()) {
            error = first->ok() ? second->error() : first->error();
            return false;
        }
        return link(*first, "zs1", "10.61.0") && link(*second, "zs2", "10.62.0");
    }

    // Builds one cable: for zs1 the far end is zs1p, this side gets .1 and the peer .2. The far
    // end must be in its namespace before it gets an address, as moving an interface clears its
    // addresses.
    bool link(const test::NamedNetns &peer, const QString &name, const QString &subnet)
    {
        const QString far = name + "p";
        return test::ip({"link", "add", name, "type", "veth", "peer", "name", far}, &error) &&
               test::ip({"link", "set", far, "netns", peer.name()}, &error) &&
               test::ip({"addr", "add", subnet + ".1/24", "dev", name}, &error) &&
               test::ip({"link", "set", name, "up"}, &error) &&
               peer.exec({"addr", "add", subnet + ".2/24", "dev", far}, &error) &&
               peer.exec({"link", "set", "lo", "up"}, &error) &&
               peer.exec({"link", "set", far, "up"}, &error);
    }
};

// A listener opened inside `ns`, joined on its one veth end.
std::unique_ptr<QtMulticastSocket> listenerIn(const test::NamedNetns &ns, const QString &iface)
{
    // The scope is needed just while the socket is created and joined. The socket stays tied to
    // this namespace afterwards, so the caller can read it from outside.
    test::NetnsScope scope(ns);
    if (!scope.ok())
        return nullptr;
    auto socket = std::make_unique<QtMulticastSocket>();
    // The index is given as 0, so the interface has to be found by its name.
    if (!socket->bind(groupPort) || !socket->joinGroup(group, MulticastInterface{iface, 0}))
        return nullptr;
    return socket;
}

std::unique_ptr<QtMulticastSocket> listenerHere()
{
    auto socket = std::make_unique<QtMulticastSocket>();
    // One socket joins the group on both cables, so it hears both networks. A failed step gives
    // nullptr, which the tests check before use.
    if (!socket->bind(groupPort) || !socket->joinGroup(group, {"zs1", 0}) ||
        !socket->joinGroup(group, {"zs2", 0}))
        return nullptr;
    return socket;
}

} // namespace

TEST(QtMulticastSocket, aDatagramSentOnEveryJoinedInterfaceReachesEachNetworkWithoutARoute)
{
    TwoNetworks nets;
    ZARVELO_REQUIRE_NETNS(nets.make(), nets.error);
    auto first = listenerIn(*nets.first, "zs1p");
    auto second = listenerIn(*nets.second, "zs2p");
    ASSERT_TRUE(first && second);

    QtMulticastSocket sender;
    // A sender binds port 0 to get a free port, leaving the group port to the listeners.
    ASSERT_TRUE(sender.bind(0));
    EXPECT_FALSE(sender.send("F10|abc|49284", group, groupPort, std::nullopt))
        << "without a multicast route the routing table finds no way out";
    ASSERT_TRUE(sender.joinGroup(group, {"zs1", 0}));
    ASSERT_TRUE(sender.joinGroup(group, {"zs2", 0}));
    // A failed join must leave the list as it was, hence two interfaces below and not three.
    EXPECT_FALSE(sender.joinGroup(group, {"nosuch0", 0}));
    EXPECT_EQ(sender.joinedInterfaces().size(), 2);

    // A fresh veth link may drop the first datagrams while its carrier settles (slowly on a
    // loaded machine), so keep announcing until both networks have heard one, as bursts do.
    bool heard = false;
    // At most 50 rounds of 200 ms, so about 10 s before the test gives up. Several copies may be
    // queued by then; one from each receiver is enough.
    for (int attempt = 0; attempt < 50 && !heard; ++attempt) {
        const auto result = sender.sendOnJoinedInterfaces("F10|abc|49284", group, groupPort);
        EXPECT_EQ(result.sent, 2);
        EXPECT_TRUE(result.failures.isEmpty()) << result.failures.join("; ").toStdString();
        heard = test::runUntil(
            [&] { return first->hasPendingDatagrams() && second->hasPendingDatagrams(); }, 200ms);
    }
    ASSERT_TRUE(heard);
    const auto atFirst = first->receive();
    const auto atSecond = second->receive();
    ASSERT_TRUE(atFirst && atSecond);
    EXPECT_EQ(atFirst->payload, "F10|abc|49284");
    EXPECT_EQ(atFirst->sender, QHostAddress("10.61.0.1"));
    EXPECT_EQ(atSecond->sender, QHostAddress("10.62.0.1"));
    EXPECT_EQ(atSecond->payload, "F10|abc|49284");
}

TEST(QtMulticastSocket, listenersShareThePortAndOwnDatagramsComeBackOnlyWithLoopbackOn)
{
    TwoNetworks nets;
    ZARVELO_REQUIRE_NETNS(nets.make(), nets.error);
    auto local = listenerHere();
    auto secondLocal = listenerHere();
    ASSERT_TRUE(local && secondLocal) << "address reuse lets two listeners bind one port";
    int readyReads = 0;
    QObject::connect(local.get(), &discovery::MulticastSocket::readyRead, [&] { ++readyReads; });

    // A peer on the first network is heard by both listeners, with its own address.
    std::unique_ptr<QtMulticastSocket> remote;
    {
        test::NetnsScope scope(*nets.first);
        ASSERT_TRUE(scope.ok());
        remote = std::make_unique<QtMulticastSocket>();
        ASSERT_TRUE(remote->bind(0));
        ASSERT_TRUE(remote->joinGroup(group, {"zs1p", 0}));
    }
    ASSERT_EQ(remote->sendOnJoinedInterfaces("F10|peer|49284", group, groupPort).sent, 1);
    // One listener is watched through its signal and the other through its queue, which covers
    // both ways of noticing a datagram.
    ASSERT_TRUE(
        test::runUntil([&] { return readyReads > 0 && secondLocal->hasPendingDatagrams(); }, 5s));
    // Reading also empties both queues. The loopback check below relies on that, since a leftover
    // datagram would look like one that came back.
    EXPECT_EQ(local->receive()->sender, QHostAddress("10.61.0.2"));
    EXPECT_EQ(secondLocal->receive()->sender, QHostAddress("10.61.0.2"));

    QtMulticastSocket sender;
    ASSERT_TRUE(sender.bind(0));
    ASSERT_TRUE(sender.joinGroup(group, {"zs1", 0}));
    // On Linux, loopback is decided by the sending socket, so it is switched here and not on the
    // listeners.
    sender.setLoopback(false);
    ASSERT_EQ(sender.sendOnJoinedInterfaces("F10|self|49284", group, groupPort).sent, 1);
    // The absence of a datagram cannot be awaited, so a fixed time has to pass. The same send with
    // loopback on then shows that the path itself works.
    test::runFor(300ms);
    EXPECT_FALSE(local->hasPendingDatagrams()) << "own datagram came back with loopback off";

    sender.setLoopback(true);
    ASSERT_EQ(sender.sendOnJoinedInterfaces("F10|self|49284", group, groupPort).sent, 1);
    EXPECT_TRUE(test::runUntil([&] { return local->hasPendingDatagrams(); }, 5s));
    sender.close();
    EXPECT_TRUE(sender.joinedInterfaces().isEmpty());
}

TEST(MulticastSocket, sendingOnJoinedInterfacesGoesOnPastARefusingOneAndUsesTheRouteWhenNoneJoined)
{
    test::FakeMulticastSocket socket;
    ASSERT_TRUE(socket.bind(0));
    // With no interface joined, one datagram goes out without a named interface, which leaves the
    // choice to the routing table.
    const auto none = socket.sendOnJoinedInterfaces("x", group, groupPort);
    EXPECT_EQ(none.sent, 1);
    ASSERT_EQ(socket.sent.size(), 1);
    EXPECT_EQ(socket.sent[0].iface, std::nullopt);

    socket.sent.clear();
    socket.joinGroup(group, {"eth0", 2});
    socket.joinGroup(group, {"wlan0", 3});
    socket.joinGroup(group, {"tun0", 4});
    // The refusing interface sits between two working ones, so the result shows that sending
    // continues after a failure: eth0 and tun0 count as sent, and wlan0 is named in the failures.
    socket.refuseSend = {"wlan0"};
    const auto result = socket.sendOnJoinedInterfaces("x", group, groupPort);
    EXPECT_EQ(result.sent, 2);
    EXPECT_EQ(result.failures, QStringList{"wlan0: Network is unreachable"});
    ASSERT_EQ(socket.sent.size(), 2);
    EXPECT_EQ(socket.sent[0].iface, (MulticastInterface{"eth0", 2}));
    EXPECT_EQ(socket.sent[1].iface, (MulticastInterface{"tun0", 4}));
}

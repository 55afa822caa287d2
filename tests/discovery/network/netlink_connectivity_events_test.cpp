#include "core/platform/local_host_channel.h"
#include "discovery/network/netlink_connectivity_events.h"
#include "discovery/network/network_watcher.h"
#include "support/async.h"
#include "support/await_task.h"
#include "support/netns.h"
#include "support/test_env.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace std::chrono_literals;

namespace {

struct LocalNetworkState
{
    QStringList localIps;
    bool initialized = false;
    bool operator==(const LocalNetworkState &) const = default;
};

// A veth pair with both ends up, so the first end has a carrier.
bool makeRunningLink(QString *error)
{
    return test::ip({"link", "add", "zla", "type", "veth", "peer", "name", "zlb"}, error) &&
           test::ip({"link", "set", "zla", "up"}, error) &&
           test::ip({"link", "set", "zlb", "up"}, error);
}

// Waits until no notice has come for a while, then forgets the count: the kernel reports
// some link state changes up to a second late.
void settle(int &notices)
{
    int seen = 0;
    do {
        seen = notices;
        test::runFor(600ms);
    } while (notices != seen);
    notices = 0;
}

} // namespace

TEST(NetlinkConnectivityEvents, addressChangesArriveAsOneSettledNoticePerBurst)
{
    QString error;
    ZARVELO_REQUIRE_NETNS(test::enterOwnNetworkNamespace(&error) && makeRunningLink(&error), error);

    discovery::NetlinkConnectivityEvents events(200ms);
    int notices = 0;
    auto subscription = events.subscribe([&] { ++notices; });
    ASSERT_TRUE(events.isOpen());
    settle(notices);

    // One `ip` run adds two addresses within microseconds: one notice.
    const QString batch = test::makeTempDir("ip") + "/batch";
    QFile file(batch);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("addr add 10.77.0.1/24 dev zla\naddr add 10.77.1.1/24 dev zla\n");
    file.close();
    ASSERT_TRUE(test::ip({"-batch", batch}, &error)) << error.toStdString();
    ASSERT_TRUE(test::runUntil([&] { return notices > 0; }, 5s));
    test::runFor(600ms);
    EXPECT_EQ(notices, 1);

    ASSERT_TRUE(test::ip({"addr", "del", "10.77.1.1/24", "dev", "zla"}, &error));
    EXPECT_TRUE(test::runUntil([&] { return notices > 1; }, 5s));

    subscription.reset();
    EXPECT_FALSE(events.isOpen()) << "the socket closes with the last listener";
}

TEST(NetlinkConnectivityEvents, theWatchFollowsNewAndDeprecatedAddressesOfARealInterface)
{
    QString error;
    ZARVELO_REQUIRE_NETNS(test::enterOwnNetworkNamespace(&error) && makeRunningLink(&error), error);

    auto system = std::make_shared<core::QtNetworkInterfaceSource>();
    core::LocalHostChannel channel(system);
    discovery::NetlinkConnectivityEvents events(100ms);
    core::Notifier<LocalNetworkState> state;
    discovery::NetworkWatcher watcher(channel, system, events,
                                      discovery::networkStateWriterFor(state));
    test::awaitTask(watcher.startNetworkWatch());
    EXPECT_EQ(state.state(), (LocalNetworkState{{}, true}));

    ASSERT_TRUE(test::ip({"addr", "add", "192.168.77.20/24", "dev", "zla"}, &error));
    EXPECT_TRUE(
        test::runUntil([&] { return state.state().localIps == QStringList{"192.168.77.20"}; }, 5s));
    EXPECT_EQ(watcher.scanAddresses(), QStringList{"192.168.77.20"});

    // An address past its preferred lifetime still works but is no longer handed out.
    ASSERT_TRUE(test::ip({"addr", "change", "192.168.77.20/24", "dev", "zla", "valid_lft", "600",
                          "preferred_lft", "0"},
                         &error))
        << error.toStdString();
    EXPECT_TRUE(test::runUntil([&] { return state.state().localIps.isEmpty(); }, 5s));
}

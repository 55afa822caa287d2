#include "core/platform/platform_providers.h"
#include "discovery/network/network_providers.h"
#include "discovery/network/network_watcher.h"
#include "discovery/fake_connectivity_events.h"
#include "support/await_task.h"
#include "support/fake_host_channel.h"
#include "support/fake_network_interfaces.h"

#include "core/logger.h"

#include <QCoroTimer>
#include <QTimer>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace zarvelo;
using test::FakeNetworkInterfaceSource;

namespace {

// Shaped like the shared network state record: the watcher only needs these two fields.
struct LocalNetworkState
{
    QStringList localIps;
    bool initialized = false;
    bool operator==(const LocalNetworkState &) const = default;
};

QVariantMap hostAddress(const QString &address, int prefix, const QString &name = "eth0",
                        bool up = true, bool preferred = true)
{
    return QVariantMap{{"address", address},  {"interfaceName", name},
                       {"interfaceIndex", 2}, {"prefixLength", prefix},
                       {"isUp", up},          {"isPreferred", preferred}};
}

class NetworkWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previousListener = core::Logger::setRootListener(
            [this](const core::LogRecord &record) { logs.append(record); });
        changes = state.listen([this](const LocalNetworkState &) { ++notifications; });
    }
    void TearDown() override { core::Logger::setRootListener(m_previousListener); }

    void hostAnswers(const QVariantList &maps)
    {
        channel.answers[core::hostMethods::getNetworkInterfaceAddresses] = maps;
    }
    void wifi(const QString &address, int prefix = 24)
    {
        system->list = {FakeNetworkInterfaceSource::up(
            "wlan0", 3, {FakeNetworkInterfaceSource::address(address, prefix)}, true)};
    }
    QStringList messages(const QString &prefix) const
    {
        QStringList found;
        for (const auto &record : logs) {
            if (record.loggerName == "NetworkInfo" && record.message.startsWith(prefix))
                found.append(record.message);
        }
        return found;
    }

    test::FakeHostChannel channel;
    std::shared_ptr<FakeNetworkInterfaceSource> system =
        std::make_shared<FakeNetworkInterfaceSource>();
    test::FakeConnectivityEvents events;
    core::Notifier<LocalNetworkState> state;
    discovery::NetworkWatcher watcher{channel, system, events,
                                      discovery::networkStateWriterFor(state)};
    core::Subscription changes;
    int notifications = 0;
    QList<core::LogRecord> logs;

private:
    core::Logger::Listener m_previousListener;
};

} // namespace

TEST_F(NetworkWatcherTest, publishesPrivateUsableAddressesInDisplayOrderAndLogsTheState)
{
    wifi("192.168.1.23");
    hostAnswers({hostAddress("10.0.0.1", 8), hostAddress("192.168.1.23", 24, "wlan0"),
                 hostAddress("172.20.0.5", 16), hostAddress("8.8.8.8", 24),
                 hostAddress("192.168.9.9", 24, "eth1", false),
                 hostAddress("192.168.7.7", 24, "eth2", true, false)});

    test::awaitTask(watcher.refreshNetworkStateAction());

    const QStringList expected{"192.168.1.23", "172.20.0.5", "10.0.0.1"};
    EXPECT_EQ(state.state(), (LocalNetworkState{expected, true}));
    EXPECT_EQ(watcher.scanAddresses(), expected);
    EXPECT_EQ(messages("Network state"),
              QStringList{"Network state: [192.168.1.23, 172.20.0.5, 10.0.0.1], legacy scan: "
                          "[192.168.1.23, 172.20.0.5, 10.0.0.1]"});
}

TEST_F(NetworkWatcherTest, aHostRouteAddressIsLocalButNeverSweptEvenAsTheWifiAddress)
{
    hostAnswers({hostAddress("10.8.0.2", 32, "tun0"), hostAddress("192.168.1.23", 24, "eth0")});
    test::awaitTask(watcher.refreshNetworkStateAction());
    EXPECT_EQ(state.state().localIps, (QStringList{"10.8.0.2", "192.168.1.23"}));
    EXPECT_EQ(watcher.scanAddresses(), QStringList{"192.168.1.23"});
    EXPECT_EQ(messages("Ignoring"),
              QStringList{"Ignoring automatic legacy scan addresses: "
                          "[10.8.0.2/32 (tun0 #2, up: true, preferred: true)]"});

    wifi("10.8.0.2", 32);
    test::awaitTask(watcher.refreshNetworkStateAction());
    EXPECT_EQ(state.state().localIps, (QStringList{"10.8.0.2", "192.168.1.23"}));
    EXPECT_EQ(watcher.scanAddresses(), QStringList{"192.168.1.23"});
}

TEST_F(NetworkWatcherTest, aPublicWifiAddressIsIgnoredAndFailuresLeaveNoAddresses)
{
    wifi("8.8.4.4");
    hostAnswers({hostAddress("192.168.1.5", 24)});
    test::awaitTask(watcher.refreshNetworkStateAction());
    EXPECT_EQ(state.state().localIps, QStringList{"192.168.1.5"});

    system->failWith = "interfaces unreadable";
    channel.failures[core::hostMethods::getNetworkInterfaceAddresses] = "channel closed";
    test::awaitTask(watcher.refreshNetworkStateAction());
    EXPECT_EQ(state.state(), (LocalNetworkState{{}, true}));
    ASSERT_EQ(messages("Failed to get wifi IP").size(), 1);
    ASSERT_EQ(messages("Failed to get network interfaces").size(), 1);
    for (const auto &record : logs) {
        if (record.message == "Failed to get network interfaces") {
            EXPECT_EQ(record.level, core::LogLevel::Info);
            EXPECT_EQ(record.error, QString("interfaces unreadable"));
        }
    }
}

TEST_F(NetworkWatcherTest, watchersHearOnlyOfTheFirstReadingAndOfRealChanges)
{
    test::awaitTask(watcher.refreshNetworkStateAction());
    EXPECT_EQ(notifications, 1) << "the first reading initialises even an empty list";

    hostAnswers({hostAddress("10.0.0.5", 24), hostAddress("192.168.1.5", 24)});
    test::awaitTask(watcher.refreshNetworkStateAction());
    test::awaitTask(watcher.refreshNetworkStateAction());
    EXPECT_EQ(notifications, 2) << "the same list in the same order changes nothing";

    hostAnswers({hostAddress("192.168.1.5", 24), hostAddress("10.0.0.5", 24)});
    test::awaitTask(watcher.refreshNetworkStateAction());
    EXPECT_EQ(notifications, 3) << "another order is a change";
}

TEST_F(NetworkWatcherTest, startingTheWatchReadsOnceAndAgainOnEveryChangeWithOneSubscription)
{
    test::awaitTask(watcher.startNetworkWatch());
    EXPECT_TRUE(state.state().initialized);
    EXPECT_EQ(events.listenerCount(), 1u);

    hostAnswers({hostAddress("192.168.1.5", 24)});
    events.fire();
    EXPECT_EQ(state.state().localIps, QStringList{"192.168.1.5"});

    test::awaitTask(watcher.startNetworkWatch());
    EXPECT_EQ(events.listenerCount(), 1u) << "a restart replaces the old subscription";
    const int readsBefore = int(channel.calls.size());
    events.fire();
    EXPECT_EQ(int(channel.calls.size()), readsBefore + 1);
}

TEST_F(NetworkWatcherTest, aChangeDuringARefreshIsReadAgainOnceItEnds)
{
    // The host answers only when released, so the first refresh stays open.
    struct SlowChannel final : core::HostChannel
    {
        QList<QVariantList> answers;
        int calls = 0;
        std::function<void()> release;
        QCoro::Task<QVariant> invokeMethod(QString, QVariant) override
        {
            const int call = calls++;
            if (call == 0) {
                QTimer timer;
                timer.setSingleShot(true);
                timer.start(std::chrono::minutes(1));
                release = [&timer] { timer.start(0); };
                co_await timer;
            }
            co_return answers.value(std::min(call, int(answers.size()) - 1));
        }
    } slow;
    slow.answers = {QVariantList{hostAddress("10.0.0.5", 24)},
                    QVariantList{hostAddress("10.0.0.6", 24)}};
    discovery::NetworkWatcher slowWatcher(slow, system, events,
                                          discovery::networkStateWriterFor(state));

    auto first = slowWatcher.refreshNetworkStateAction();
    auto second = slowWatcher.refreshNetworkStateAction();
    EXPECT_EQ(slow.calls, 1) << "the second request waits for the first";
    slow.release();
    test::awaitTask(std::move(first));
    test::awaitTask(std::move(second));
    EXPECT_EQ(slow.calls, 2);
    EXPECT_EQ(state.state().localIps, QStringList{"10.0.0.6"});
}

TEST(NetworkProviders, theWatchFromTheContainerWritesThroughTheSuppliedWriter)
{
    core::StateContainer container;
    EXPECT_THROW(
        {
            try {
                container.read(discovery::networkWatcherProvider);
            } catch (const core::ProviderNotInitialized &e) {
                EXPECT_STREQ(e.what(), "networkStateWriterProvider not initialized");
                throw;
            }
        },
        core::ProviderNotInitialized);

    auto channel = std::make_shared<test::FakeHostChannel>();
    channel->answers[core::hostMethods::getNetworkInterfaceAddresses] =
        QVariantList{hostAddress("192.168.3.3", 24)};
    container.supply<core::HostChannel>(core::hostChannelProvider, channel);
    container.supply<core::NetworkInterfaceSource>(core::networkInterfaceSourceProvider,
                                                   std::make_shared<FakeNetworkInterfaceSource>());
    container.supply<discovery::ConnectivityEvents>(
        discovery::connectivityEventsProvider, std::make_shared<test::FakeConnectivityEvents>());
    core::Notifier<LocalNetworkState> state;
    container.supply(discovery::networkStateWriterProvider,
                     discovery::networkStateWriterFor(state));

    test::awaitTask(container.read(discovery::networkWatcherProvider).startNetworkWatch());
    EXPECT_EQ(state.state(), (LocalNetworkState{{"192.168.3.3"}, true}));
}

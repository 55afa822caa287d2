#include "discovery/registry_fixture.h"
#include "support/await_task.h"

#include <chrono>

using namespace zarvelo;
using namespace std::chrono_literals;
using test::peer;

namespace {

class HeartbeatTest : public test::RegistryFixture
{
protected:
    // Registers `count` peers 10.0.0.10, .11, ... with fingerprints f10, f11, ...; the
    // prober answers for them when `answering`.
    void addPeers(discovery::NearbyDevicesNotifier &registry, int count, bool answering = true)
    {
        for (int i = 10; i < 10 + count; ++i) {
            const auto device =
                peer(QStringLiteral("10.0.0.%1").arg(i), QStringLiteral("f%1").arg(i));
            registry.registerDevice(device);
            if (answering)
                prober->peers[device.ip] = device;
        }
    }

    QStringList infoCalls(std::initializer_list<int> hosts) const
    {
        QStringList calls;
        for (int host : hosts)
            calls << QStringLiteral("info 10.0.0.%1:49284").arg(host);
        return calls;
    }
};

} // namespace

TEST_F(HeartbeatTest, ADesktopHeartbeatProbesTheFirstEightDueDevicesInRegistryOrder)
{
    auto registry = makeRegistry(8);
    addPeers(*registry, 10);

    timers->advance(29s);
    EXPECT_TRUE(prober->calls.isEmpty());
    timers->advance(1s);
    EXPECT_EQ(prober->calls, infoCalls({10, 11, 12, 13, 14, 15, 16, 17}));
}

TEST_F(HeartbeatTest, SuspectsComeFirstThenDueDevicesFillTheBatch)
{
    serverRunning = false;
    auto registry = makeRegistry(4);
    addPeers(*registry, 13);
    for (int host : {14, 18, 21})
        registry->suspectDeviceLost(QStringLiteral("f%1").arg(host), {}, 0);
    timers->advance(29s);
    ASSERT_TRUE(prober->calls.isEmpty());

    serverRunning = true;
    prober->hold = true;
    timers->advance(1s);
    EXPECT_EQ(prober->calls, infoCalls({14, 18, 21, 10}));
    prober->releaseAll();
}

TEST_F(HeartbeatTest, ADeviceIsRecheckedAfterThreeMinutesWithRecentPresenceElseAfterThirtySeconds)
{
    struct Case
    {
        const char *name;
        bool seenByMdns;
        std::chrono::seconds recheck;
    } cases[] = {{"confirmed by DNS-SD", true, 180s}, {"without presence", false, 30s}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prober->calls.clear();
        auto registry = makeRegistry();
        addPeers(*registry, 1);
        if (c.seenByMdns)
            registry->markSeenByMdns("f10");
        timers->advance(c.recheck - 1s);
        EXPECT_TRUE(prober->calls.isEmpty());
        timers->advance(1s);
        EXPECT_EQ(prober->calls, infoCalls({10}));
    }
}

TEST_F(HeartbeatTest, ADeviceWithoutRecentPresenceGoesAfterOneFailedCheck)
{
    auto registry = makeRegistry();
    addPeers(*registry, 1, false);
    timers->advance(30s);
    EXPECT_TRUE(registry->state().devices.empty());
    EXPECT_EQ(logLines().last(), "[TCP] Removed Peer, 10.0.0.10 after 1 failed heartbeat checks");
}

TEST_F(HeartbeatTest,
       ALostSuspectWithRecentPresenceIsRetriedAfterTwoSecondsAndGoesOnTheSecondFailure)
{
    auto registry = makeRegistry();
    addPeers(*registry, 1, false);
    registry->markSeenByUdp("f10");

    registry->suspectDeviceLost("f10", "10.0.0.10", 49284);
    EXPECT_EQ(prober->calls, infoCalls({10}));
    EXPECT_EQ(registry->presenceOf("f10")->failedChecks, 1);
    EXPECT_EQ(registry->state().devices.size(), 1u);

    timers->advance(1999ms);
    EXPECT_EQ(prober->calls.size(), 1);
    timers->advance(1ms);
    EXPECT_EQ(prober->calls, infoCalls({10, 10}));
    EXPECT_TRUE(registry->state().devices.empty());
    EXPECT_EQ(logLines().last(), "[TCP] Removed Peer, 10.0.0.10 after 2 failed heartbeat checks");
    EXPECT_EQ(timers->activeCount(), 1u); // the periodic timer alone
}

TEST_F(HeartbeatTest, ASuspectThatAnswersIsClearedAndNoRetryIsLeft)
{
    auto registry = makeRegistry();
    addPeers(*registry, 1);
    registry->suspectDeviceLost("f10", "10.0.0.10", 49284);
    EXPECT_EQ(prober->calls, infoCalls({10}));
    EXPECT_FALSE(registry->isSuspect("f10"));
    EXPECT_EQ(timers->activeCount(), 1u);
}

TEST_F(HeartbeatTest, BusyPeersAreNeitherProbedNorPrunedHoweverOld)
{
    busy = {"F10"};
    auto registry = makeRegistry();
    addPeers(*registry, 2, false);
    timers->advance(700s);
    EXPECT_EQ(prober->calls, infoCalls({11}));
    EXPECT_EQ(deviceIps(*registry), QStringList{"10.0.0.10"});
}

TEST_F(HeartbeatTest, DevicesArePrunedSilentlyOnceTheirLastContactIsOverTenMinutesOld)
{
    serverRunning = false;
    auto registry = makeRegistry();
    addPeers(*registry, 2);
    clock->advance(400s);
    registry->markSeenByUdp("f11");
    networkLog->clear();

    clock->advance(200s);
    registry->pruneStaleDevices();
    EXPECT_EQ(registry->state().devices.size(), 2u);
    clock->advance(1ms);
    registry->pruneStaleDevices();
    EXPECT_EQ(deviceIps(*registry), QStringList{"10.0.0.11"});
    EXPECT_EQ(registry->presenceOf("f10"), nullptr);
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(HeartbeatTest, AFailedCheckNeverRemovesAnotherPeerThatTookTheAddress)
{
    auto registry = makeRegistry();
    addPeers(*registry, 1, false);
    prober->hold = true;
    timers->advance(30s);
    ASSERT_EQ(prober->held.size(), 1u);

    const auto newcomer = peer("10.0.0.10", "other", "Newcomer");
    registry->registerDevice(newcomer);
    prober->releaseAll();

    EXPECT_EQ(registry->state().devices.at("10.0.0.10"), newcomer);
    EXPECT_FALSE(logLines().last().startsWith("[TCP] Removed"));
}

TEST_F(HeartbeatTest, ARefreshIsNotRepeatedWithinTwentySecondsUnlessForced)
{
    serverRunning = false;
    auto registry = makeRegistry();
    addPeers(*registry, 1);
    test::awaitTask(registry->refreshKnownDevices());
    clock->advance(10s);
    test::awaitTask(registry->refreshKnownDevices());
    EXPECT_EQ(prober->calls.size(), 1);
    test::awaitTask(registry->refreshKnownDevices(true));
    EXPECT_EQ(prober->calls.size(), 2);
    clock->advance(20s);
    test::awaitTask(registry->refreshKnownDevices());
    EXPECT_EQ(prober->calls.size(), 3);
}

TEST_F(HeartbeatTest, ARefreshDropsPeersThatDoNotAnswerWithoutALogLine)
{
    serverRunning = false;
    auto registry = makeRegistry();
    addPeers(*registry, 2);
    prober->peers.erase("10.0.0.10");
    networkLog->clear();
    test::awaitTask(registry->refreshKnownDevices());
    EXPECT_EQ(deviceIps(*registry), QStringList{"10.0.0.11"});
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(HeartbeatTest, ARefreshWaitsForTheRunningHeartbeatAndHoldsTheNextOneOff)
{
    auto registry = makeRegistry();
    addPeers(*registry, 1);
    prober->hold = true;
    timers->advance(30s);
    ASSERT_TRUE(registry->heartbeatRunning());

    bool refreshed = false;
    auto refresh = test::markDone(registry->refreshKnownDevices(), &refreshed);
    EXPECT_EQ(prober->calls.size(), 1);
    prober->releaseNext(); // the heartbeat ends, the refresh starts
    EXPECT_FALSE(registry->heartbeatRunning());
    EXPECT_TRUE(registry->refreshRunning());
    EXPECT_EQ(prober->calls.size(), 2);

    registry->scheduleHeartbeat();
    EXPECT_EQ(prober->calls.size(), 2);
    prober->releaseAll();
    EXPECT_TRUE(refreshed);
    EXPECT_FALSE(registry->refreshRunning());
}

TEST_F(HeartbeatTest, AnswersThatArriveAfterTheRegistryWentAwayAreIgnored)
{
    auto registry = makeRegistry();
    addPeers(*registry, 3);
    prober->hold = true;
    timers->advance(30s);
    ASSERT_EQ(prober->held.size(), 3u);
    registry.reset();
    prober->releaseAll();
    EXPECT_EQ(timers->activeCount(), 0u);
}

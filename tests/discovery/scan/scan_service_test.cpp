/*
 * Runs ScanService against a fake registry and checks which steps a scan takes, and in what order.
 * The fake registry and the fixture's announce and browse callbacks append to one list,
 * registry.calls, so an expected list fixes the order across all of them. The service reads
 * settings, server state and local addresses through callbacks, so a test may change them between
 * two scans; another platform needs a new service from make(). Gates hold a refresh or a sweep
 * open so that a second call can overlap the first.
 */
#include "discovery/scan/scan_service.h"

#include "discovery/fake_nearby_registry.h"
#include "support/async.h"
#include "support/await_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zarvelo;
using namespace std::chrono_literals;
using discovery::ScanService;
using discovery::fakes::FakeNearbyRegistry;
using discovery::fakes::RegistryGate;
using ::testing::ElementsAre;

namespace {

core::Device peer(const QString &ip, const QString &fp)
{
    return core::Device{ip, 49284, fp, "Peer " + ip, std::nullopt, core::DeviceType::linux};
}

core::FavoriteDevice favorite(const QString &ip, const QString &fp)
{
    core::FavoriteDevice f;
    f.ip = ip;
    f.fingerprint = fp;
    f.port = 49284;
    return f;
}

class ScanServiceTest : public ::testing::Test
{
protected:
    void SetUp() override { make(true); }

    // Replaces the service but keeps the registry, its recorded calls and the settings. The
    // lambdas read the members on each call, so what a test changes afterwards still takes effect.
    void make(bool desktop)
    {
        ScanService::Inputs inputs;
        inputs.settings = [this] { return settings; };
        inputs.serverRunning = [this] { return serverRunning; };
        // The return type is written out because a deduced one would drop the reference and return
        // a copy of the registry.
        inputs.registry = [this]() -> discovery::NearbyRegistryPort & { return registry; };
        inputs.announceDevice = [this](bool burst, bool force) -> QCoro::Task<void> {
            registry.calls.append(
                QStringLiteral("announce burst=%1 force=%2").arg(burst).arg(force));
            co_return;
        };
        inputs.startMdnsBrowse = [this]() -> QCoro::Task<void> {
            registry.calls.append("browse start");
            co_return;
        };
        inputs.stopMdnsBrowse = [this]() -> QCoro::Task<void> {
            registry.calls.append("browse stop");
            co_return;
        };
        inputs.scanAddresses = [this] { return scanAddresses; };
        inputs.addNetworkLog = [this](const QString &line) { peerLog.append(line); };
        inputs.desktop = desktop;
        inputs.answerPause = 1ms;
        scans = std::make_unique<ScanService>(inputs);
    }

    core::SettingsState settings;
    bool serverRunning = true;
    FakeNearbyRegistry registry;
    QStringList scanAddresses{"192.168.1.20", "10.0.0.5", "192.168.1.21"};
    QStringList peerLog;
    std::unique_ptr<ScanService> scans;
};

} // namespace

TEST_F(ScanServiceTest, aSmartScanRunsEveryStepInOrderAndSweepsEachSubnetOnce)
{
    registry.favoriteList = {favorite("10.0.0.7", "f1"), favorite("10.0.0.7", "f2"),
                             favorite("10.0.0.8", "f3")};
    registry.state.devices.insert_or_assign("10.0.0.8", peer("10.0.0.8", "f3"));
    registry.answers["10.0.0.7"] = peer("10.0.0.7", "f1");
    registry.answers["192.168.1.33"] = peer("192.168.1.33", "x");
    settings.port = 50000;

    test::awaitTask(scans->runSmartScan());

    EXPECT_THAT(
        registry.calls,
        ElementsAre("scanningNow 1", "refresh force=0", "browse stop", "browse start",
                    "announce burst=1 force=0", "favorites 10.0.0.7", "register 10.0.0.7",
                    "running 192.168.1.0 1",
                    "sweep 192.168.1.0 (254 addresses, first 192.168.1.1) port 50000 pool 85",
                    "register 192.168.1.33", "running 192.168.1.0 0", "running 10.0.0.0 1",
                    "sweep 10.0.0.0 (252 addresses, first 10.0.0.1) port 50000 pool 85",
                    "running 10.0.0.0 0", "scanningNow 0"));
    EXPECT_TRUE(peerLog.isEmpty());
}

TEST_F(ScanServiceTest, aFreshSmartScanForcesItsAnnouncementAndNeverSweeps)
{
    test::awaitTask(scans->runSmartScan(true));
    EXPECT_THAT(registry.calls, ElementsAre("scanningNow 1", "browse start",
                                            "announce burst=1 force=1", "scanningNow 0"));

    registry.calls.clear();
    settings.multicastScan = false;
    settings.mdnsScan = false;
    settings.fullNetScan = false;
    // With the three kinds of scan off only the refresh remains, and a manual scan forces it
    // (force=1) where a smart scan sends force=0.
    test::awaitTask(scans->startManualScan());
    EXPECT_THAT(registry.calls, ElementsAre("scanningNow 1", "refresh force=1", "scanningNow 0"));
}

TEST_F(ScanServiceTest, aConfiguredRangeIsProbedInsteadOfTheSubnets)
{
    settings.scanIpRange = "10.0.0.254-10.0.1.2";
    registry.favoriteList = {favorite("10.0.1.1", "f1")};
    registry.state.devices.insert_or_assign("10.0.1.1", peer("10.0.1.1", "f1"));
    registry.answers["10.0.1.2"] = peer("10.0.1.2", "r");
    test::awaitTask(scans->runSmartScan());
    EXPECT_THAT(registry.calls.mid(5), ElementsAre("probe 10.0.0.254,10.0.1.2 port 49284",
                                                   "register 10.0.1.2", "scanningNow 0"));

    // A range that leaves nothing to probe hands over to the subnet sweep.
    registry.calls.clear();
    settings.scanIpRange = "10.0.1.1-2";
    scanAddresses = {"10.0.0.5"};
    test::awaitTask(scans->runSmartScan());
    EXPECT_THAT(registry.calls.mid(5),
                ElementsAre("running 10.0.0.0 1",
                            "sweep 10.0.0.0 (254 addresses, first 10.0.0.1) port 49284 pool 85",
                            "running 10.0.0.0 0", "scanningNow 0"));
}

TEST_F(ScanServiceTest, aRangeBeyondTheBoundIsCutWithAPeerLogLine)
{
    // The range spans 9 * 65536 + 1 = 589825 addresses; the first 65536 end at 10.0.255.255. A cut
    // range still returns true, unlike the backward one below.
    EXPECT_TRUE(test::awaitTask(scans->scanIpRange({}, 49284, "10.0.0.0-10.9.0.0")));
    EXPECT_THAT(peerLog, ElementsAre("[Scan] IP range 10.0.0.0-10.9.0.0 is longer than 65536 "
                                     "addresses; only the first 65536 are scanned"));
    EXPECT_FALSE(test::awaitTask(scans->scanIpRange({}, 49284, "10.0.0.9-1")));
}

TEST_F(ScanServiceTest, oneScanAtATimeAndNoneWithoutAServer)
{
    RegistryGate gate;
    registry.refreshGate = &gate;
    // A QCoro task starts running at the call, so the scan is already waiting at the gate when
    // this returns. Awaiting it here would block, as the gate opens further down.
    auto first = scans->runSmartScan();
    EXPECT_TRUE(registry.state.scanningNow);
    test::awaitTask(scans->runSmartScan());
    test::awaitTask(scans->runQuickScan());
    EXPECT_THAT(registry.calls, ElementsAre("scanningNow 1", "refresh force=0"));
    registry.refreshGate = nullptr;
    gate.release();
    test::awaitTask(std::move(first));
    EXPECT_FALSE(registry.state.scanningNow);

    registry.calls.clear();
    serverRunning = false;
    test::awaitTask(scans->runSmartScan());
    test::awaitTask(scans->runQuickScan());
    EXPECT_TRUE(registry.calls.isEmpty());
}

TEST_F(ScanServiceTest, aQuickScanRefreshesThenAnnouncesOnceWithoutMarkingAScan)
{
    test::awaitTask(scans->runQuickScan());
    EXPECT_THAT(registry.calls, ElementsAre("refresh force=0", "announce burst=0 force=0"));
}

TEST_F(ScanServiceTest, aFailedSweepFreesItsAddressAndEndsTheScanWithALogLine)
{
    registry.sweepFailure = "pool broke";
    scanAddresses = {"10.0.0.5"};
    test::awaitTask(scans->runSmartScan());
    EXPECT_TRUE(registry.state.runningIps.empty());
    EXPECT_FALSE(registry.state.scanningNow);
    EXPECT_THAT(peerLog, ElementsAre("[Scan] Smart scan failed: pool broke"));
}

TEST_F(ScanServiceTest, aSubnetAlreadyBeingSweptIsNotSweptTwice)
{
    RegistryGate gate;
    registry.sweepGate = &gate;
    // Called directly, because runSmartScan would turn the second call away before it got as far
    // as the subnet.
    auto first = scans->scanSubnet({}, "10.0.0.0", 49284);
    test::awaitTask(scans->scanSubnet({}, "10.0.0.0", 49284));
    registry.sweepGate = nullptr;
    gate.release();
    test::awaitTask(std::move(first));
    EXPECT_EQ(registry.calls.filter("sweep").size(), 1);
}

TEST_F(ScanServiceTest, otherPlatformsSweepTheirSubnetsOneAfterAnother)
{
    make(false);
    scanAddresses = {"10.0.0.5", "10.0.1.5"};
    settings.multicastScan = settings.mdnsScan = false;
    test::awaitTask(scans->runSmartScan());
    EXPECT_THAT(registry.calls.filter("sweep"),
                ElementsAre("sweep 10.0.0.0 (254 addresses, first 10.0.0.1) port 49284 pool 64",
                            "sweep 10.0.1.0 (254 addresses, first 10.0.1.1) port 49284 pool 64"));
    // The first subnet's 0 comes before the second's 1, so the two sweeps do not overlap.
    EXPECT_THAT(registry.calls.filter("running"),
                ElementsAre("running 10.0.0.0 1", "running 10.0.0.0 0", "running 10.0.1.0 1",
                            "running 10.0.1.0 0"));
}

/*
 * Runs the scan service against the real registry through its adapter, with just the network side
 * replaced by the fake prober. A scan picks the addresses, the adapter has them probed, and peers
 * that answer end up in the registry. The prober's call list shows which addresses were asked, so
 * hosts that must be skipped are checked by their absence. After a sweep the registry must hold no
 * trace of it as still running.
 */
#include "discovery/registry/nearby_registry_adapter.h"
#include "discovery/scan/scan_service.h"

#include "discovery/registry_fixture.h"
#include "support/async.h"
#include "support/await_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zarvelo;
using discovery::NearbyRegistryAdapter;
using discovery::ScanService;
using ::testing::ElementsAre;

namespace {

class ScanRegistryTest : public test::RegistryFixture
{
protected:
    void SetUp() override
    {
        // The registry comes first because the adapter is built on it. The unique pointer turns
        // into a shared one, so the test keeps its own hold on the registry for its checks.
        registry = makeRegistry();
        adapter = std::make_unique<NearbyRegistryAdapter>(registry, favorites);
        ScanService::Inputs inputs;
        // The service fetches the adapter through this callback, which refers to the fixture and
        // is valid only as long as the fixture lives.
        inputs.registry = [this]() -> discovery::NearbyRegistryPort & { return *adapter; };
        inputs.addNetworkLog = [this](const QString &line) { networkLog->add(line); };
        scans = std::make_unique<ScanService>(inputs);
    }

    // Members are destroyed in reverse order, so the service goes before the adapter it calls, and
    // the adapter before the registry.
    std::shared_ptr<discovery::NearbyDevicesNotifier> registry;
    std::unique_ptr<NearbyRegistryAdapter> adapter;
    std::unique_ptr<ScanService> scans;
};

} // namespace

TEST_F(ScanRegistryTest, aSubnetSweepRegistersThePeersThatAnswerAndSparesFavourites)
{
    prober->peers["127.0.0.7"] = test::peer("127.0.0.7", "f7", "Seven");
    prober->peers["127.0.0.9"] = test::peer("127.0.0.9", "f9", "Nine");
    registry->registerDevice(test::peer("127.0.0.20", "f20"));

    test::awaitTask(scans->scanSubnet({"127.0.0.9"}, "127.0.0.1", 49284, 8));

    EXPECT_THAT(deviceIps(*registry), ElementsAre("127.0.0.20", "127.0.0.7"));
    EXPECT_EQ(prober->calls.size(), 251) << "254 hosts less this one, a favourite and a known one";
    EXPECT_FALSE(prober->calls.contains("info 127.0.0.1:49284"));
    // Both marks of a running sweep have to be gone, or the address would go on looking busy.
    EXPECT_TRUE(registry->state().runningIps.empty());
    EXPECT_TRUE(registry->subnetSweeps().empty());
}

TEST_F(ScanRegistryTest, aRangeScanProbesOnlyHostsThatAreNeitherFavouritesNorKnown)
{
    prober->peers["127.0.0.6"] = test::peer("127.0.0.6", "f6", "Six");
    registry->registerDevice(test::peer("127.0.0.5", "f5"));
    // Of .4 to .8, the known .5 and the favourite .8 drop out, which leaves three requests.
    EXPECT_TRUE(test::awaitTask(scans->scanIpRange({"127.0.0.8"}, 49284, "127.0.0.4-8")));
    EXPECT_THAT(prober->calls, ElementsAre("info 127.0.0.4:49284", "info 127.0.0.6:49284",
                                           "info 127.0.0.7:49284"));
    EXPECT_TRUE(registry->isKnownIp("127.0.0.6"));
}

TEST_F(ScanRegistryTest, aNewSweepOfTheSameAddressCancelsTheOlderOne)
{
    prober->hold = true;
    prober->peers["127.0.0.2"] = test::peer("127.0.0.2", "f2");
    prober->peers["127.0.0.3"] = test::peer("127.0.0.3", "f3");
    QStringList answers;
    auto record = [&answers](const core::Device &device) { answers.append(device.ip); };

    bool firstDone = false;
    // With a parallelism of 1, the request to .2 is held open and .3 waits in the queue.
    test::markDone(
        adapter->sweepAddresses("127.0.0.1", {"127.0.0.2", "127.0.0.3"}, 49284, 1, record),
        &firstDone);
    ASSERT_EQ(prober->held.size(), 1u);
    bool secondDone = false;
    // The same local address as before, which is what makes this sweep replace the first one.
    test::markDone(adapter->sweepAddresses("127.0.0.1", {"127.0.0.4"}, 49284, 1, record),
                   &secondDone);
    // Lets .2 answer after its sweep was cancelled. It has an entry in the table and .4 has none,
    // so an empty answer list proves that the late answer was dropped.
    prober->releaseAll();
    ASSERT_TRUE(test::runUntil([&] { return firstDone && secondDone; }));
    EXPECT_TRUE(answers.isEmpty()) << "the cancelled sweep's answer is dropped";
    EXPECT_THAT(prober->calls, ElementsAre("info 127.0.0.2:49284", "info 127.0.0.4:49284"));
    EXPECT_TRUE(registry->subnetSweeps().empty());
}

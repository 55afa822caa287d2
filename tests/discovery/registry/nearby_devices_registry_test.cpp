/*
 * Checks how the registry keeps its device table and the presence records beside it. Devices are
 * stored by address and in insertion order, while presence is looked up by fingerprint and can
 * exist for a peer that has no device entry. Time comes from the fixture's manual clock, so ages
 * and pruning are exact. The network log serves as a second witness: many tests compare its lines
 * to tell a silent refusal from a reported one.
 */
#include "discovery/registry_fixture.h"

#include <chrono>

using namespace zarvelo;
using namespace std::chrono_literals;
using test::peer;

namespace {

using RegistryTest = test::RegistryFixture;

} // namespace

TEST_F(RegistryTest, RegistrationAddsMovesAndUpdatesDevicesInInsertionOrder)
{
    struct Case
    {
        const char *name;
        std::vector<core::Device> before;
        core::Device registered;
        QStringList ips;
        QStringList logs;
    } cases[] = {
        {"a new peer is appended",
         {peer("10.0.0.9", "aa", "A")},
         peer("10.0.0.2", "bb", "B"),
         {"10.0.0.9", "10.0.0.2"},
         {"[TCP] Discovered B, 10.0.0.2"}},
        {"an equal registration changes nothing",
         {peer("10.0.0.5", "aa", "A")},
         peer("10.0.0.5", "aa", "A"),
         {"10.0.0.5"},
         {}},
        {"a new alias at the same address is an update",
         {peer("10.0.0.5", "aa", "A")},
         peer("10.0.0.5", "aa", "A2"),
         {"10.0.0.5"},
         {"[TCP] Updated A2, 10.0.0.5"}},
        {"a known peer at a new address moves",
         {peer("10.0.0.5", "aa", "A"), peer("10.0.0.6", "bb", "B")},
         peer("10.0.0.7", "aa", "A"),
         {"10.0.0.6", "10.0.0.7"},
         {"[TCP] Updated A, 10.0.0.5 => 10.0.0.7"}},
        {"a known peer moving onto another's address replaces it",
         {peer("10.0.0.5", "aa", "A"), peer("10.0.0.6", "bb", "B")},
         peer("10.0.0.6", "aa", "A"),
         {"10.0.0.6"},
         {"[TCP] Updated A, 10.0.0.5 => 10.0.0.6"}},
        {"another peer at a taken address replaces it",
         {peer("10.0.0.5", "aa", "A"), peer("10.0.0.6", "bb", "B")},
         peer("10.0.0.5", "cc", "C"),
         {"10.0.0.5", "10.0.0.6"},
         {"[TCP] Discovered C, 10.0.0.5"}},
        {"a fingerprint in other letter case is another peer",
         {peer("10.0.0.5", "aa", "A")},
         peer("10.0.0.7", "AA", "A"),
         {"10.0.0.5", "10.0.0.7"},
         {"[TCP] Discovered A, 10.0.0.7"}},
        {"an alias with a line break stays on one log line",
         {},
         peer("10.0.0.5", "aa", "Evil\n[TCP] Removed"),
         {"10.0.0.5"},
         {"[TCP] Discovered Evil\\n[TCP] Removed, 10.0.0.5"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto registry = makeRegistry();
        for (const auto &device : c.before)
            registry->registerDevice(device);
        // Drops the lines written by the setup, so that the expected log covers just the
        // registration under test.
        networkLog->clear();

        registry->registerDevice(c.registered);

        EXPECT_EQ(deviceIps(*registry), c.ips);
        // Compares the whole device, so an update that kept the old alias under the right address
        // would fail here.
        EXPECT_EQ(registry->state().devices.at(c.registered.ip), c.registered);
        EXPECT_EQ(logLines(), c.logs);
    }
}

TEST_F(RegistryTest, AnEqualRegistrationStillRefreshesTheContactAndClearsTheSuspicion)
{
    serverRunning = false; // no heartbeat answers the suspicion meanwhile
    auto registry = makeRegistry();
    const auto device = peer("10.0.0.5", "aa", "A");
    registry->registerDevice(device);
    registry->markSeenByUdp("aa");
    registry->suspectDeviceLost("aa", "10.0.0.5", 49284);
    ASSERT_TRUE(registry->isSuspect("aa"));
    // Listening starts after the setup, so the counter covers nothing but the second registration.
    int notices = 0;
    auto subscription = registry->listen([&](const core::NearbyDevicesState &) { ++notices; });

    clock->advance(100s);
    registry->registerDevice(device);

    const auto *record = registry->presenceOf("aa");
    ASSERT_NE(record, nullptr);
    // The clock has moved 100 s since the first registration, so a time equal to now proves that
    // the record was rewritten although the device is equal.
    EXPECT_EQ(record->registeredAt, clock->now());
    EXPECT_EQ(record->lastCheckAt, clock->now());
    EXPECT_EQ(record->failedChecks, 0);
    EXPECT_FALSE(registry->isSuspect("aa"));
    EXPECT_EQ(registry->lastContact(device, clock->now()), clock->now());
    // The device table did not change, and refreshed presence alone must not wake the listeners.
    EXPECT_EQ(notices, 0);
}

TEST_F(RegistryTest, RemovalNeedsTheFingerprintOfThePeerAtThatAddress)
{
    auto registry = makeRegistry();
    registry->registerDevice(peer("10.0.0.5", "aa", "A"));
    registry->registerDevice(peer("10.0.0.6", "bb", "B"));
    networkLog->clear();

    // An address without a device is refused silently; the log line checked below comes from the
    // second call, where "bb" does not own 10.0.0.5.
    EXPECT_FALSE(registry->removeDevice("10.0.0.9", "aa"));
    EXPECT_FALSE(registry->removeDevice("10.0.0.5", "bb"));
    EXPECT_EQ(
        logLines(),
        QStringList{"[UDP] Ignored exit announcement from 10.0.0.5 with mismatched fingerprint"});
    EXPECT_EQ(deviceIps(*registry), (QStringList{"10.0.0.5", "10.0.0.6"}));

    // Removal ignores letter case, unlike registration, which takes "AA" and "aa" for two peers.
    EXPECT_TRUE(registry->removeDevice("10.0.0.5", "AA"));
    EXPECT_EQ(deviceIps(*registry), QStringList{"10.0.0.6"});
    EXPECT_EQ(registry->presenceOf("aa"), nullptr);

    // This variant refuses a wrong fingerprint as well, but without a log line.
    EXPECT_FALSE(registry->removeDeviceIfSamePeer("10.0.0.6", "aa"));
    EXPECT_TRUE(registry->removeDeviceIfSamePeer("10.0.0.6", "bb"));
    EXPECT_TRUE(registry->state().devices.empty());
    // Still the single mismatch line from above: the two successful removals and the refusal by
    // removeDeviceIfSamePeer added none.
    EXPECT_EQ(logLines().size(), 1);
}

TEST_F(RegistryTest, PresenceMarksNeverAddDevicesAndUnclaimedMarksArePrunedAfterFiveMinutes)
{
    auto registry = makeRegistry();
    // An empty fingerprint identifies nobody, so it must not create a record.
    registry->markSeenByUdp("");
    EXPECT_EQ(registry->presenceOf(""), nullptr);

    registry->markSeenByMdns("ghost");
    ASSERT_NE(registry->presenceOf("ghost"), nullptr);
    EXPECT_TRUE(registry->state().devices.empty());

    // Pruning runs at most every 30 s, on a later mark.
    clock->advance(300s);
    // "ghost" is exactly 300 s old at this mark and is still kept.
    registry->markSeenByUdp("other");
    EXPECT_NE(registry->presenceOf("ghost"), nullptr);
    clock->advance(30s);
    // Now "ghost" is 330 s old and goes, while "other" was marked 30 s ago and stays. The mark
    // itself triggers the pruning; no timer is advanced here.
    registry->markSeenByUdp("other");
    EXPECT_EQ(registry->presenceOf("ghost"), nullptr);
    EXPECT_NE(registry->presenceOf("other"), nullptr);
}

TEST_F(RegistryTest, AFloodOfMarksForUnknownPeersIsBoundedButKnownPeersAreStillMarked)
{
    serverRunning = false;
    auto registry = makeRegistry();
    registry->registerDevice(peer("10.0.0.5", "aa", "A"));
    for (int i = 0; i < 1100; ++i)
        registry->markSeenByUdp(QStringLiteral("made-up-%1").arg(i));
    // This is the 1023rd made-up mark, so together with the record of "aa" at least 1024 records
    // fit. The bound is reached somewhere before made-up-1099, whose mark is dropped instead of
    // pushing out an older one.
    EXPECT_NE(registry->presenceOf("made-up-1022"), nullptr);
    EXPECT_EQ(registry->presenceOf("made-up-1099"), nullptr);

    // The table is full at this point, but "aa" already has a record from its registration, so
    // marking it needs no new room.
    registry->markSeenByUdp("aa");
    EXPECT_TRUE(registry->presenceOf("aa")->udpSeenAt);

    // Once the made-up marks age out, new ones are taken again.
    clock->advance(301s);
    // At 301 s the made-up marks are past the five minutes, so this mark first clears them and
    // then finds room for itself.
    registry->markSeenByUdp("late");
    EXPECT_NE(registry->presenceOf("late"), nullptr);
}

TEST_F(RegistryTest, LastContactIsTheLaterOfTheLastRegistrationAndARecentPresence)
{
    auto registry = makeRegistry();
    const auto device = peer("10.0.0.5", "aa", "A");
    registry->registerDevice(device);
    const auto registeredAt = clock->now();
    clock->advance(10s);
    registry->markSeenByMdns("aa");
    const auto seenAt = clock->now();

    clock->advance(50s);
    // Registered at 0 s, seen at 10 s and asked at 60 s: the sighting is the later contact and
    // still recent, so it wins.
    EXPECT_EQ(registry->lastContact(device, clock->now()), seenAt);

    // The same peer looked up at an address it was never registered at: the registration
    // time stands in, and a presence 301 s old no longer counts.
    const auto elsewhere = peer("10.0.0.99", "aa", "A");
    // Brings the clock to 311 s, which makes the sighting at 10 s 301 s old.
    clock->advance(251s);
    EXPECT_EQ(registry->lastContact(elsewhere, clock->now()), registeredAt);
    // A peer that was neither registered nor seen has no last contact at all.
    EXPECT_FALSE(registry->lastContact(peer("10.0.0.1", "zz"), clock->now()));
}

TEST_F(RegistryTest, LookupsFindDevicesByFingerprintInAnyCase)
{
    auto registry = makeRegistry();
    registry->registerDevice(peer("10.0.0.5", "aa", "A"));
    EXPECT_EQ(registry->deviceByFingerprint("AA")->ip, "10.0.0.5");
    EXPECT_EQ(registry->knownIpOfFingerprint("aA"), QString("10.0.0.5"));
    // An empty fingerprint must find nothing rather than some arbitrary device.
    EXPECT_FALSE(registry->deviceByFingerprint(""));
    EXPECT_TRUE(registry->isKnownIp("10.0.0.5"));
    EXPECT_FALSE(registry->isKnownIp("10.0.0.6"));
}

TEST_F(RegistryTest, ACachedDeviceCountsOnlyWhenItsFingerprintIsTheExpectedOne)
{
    auto registry = makeRegistry();
    const auto device = peer("10.0.0.5", "aa", "A");
    // Without an expected fingerprint there is nothing to compare, so the cached device is
    // accepted as it is.
    EXPECT_EQ(registry->checkCachedFingerprint(device, std::nullopt), device);
    EXPECT_EQ(registry->checkCachedFingerprint(device, QString("AA")), device);
    // Nothing cached is an ordinary miss and stays out of the log; a cached device with the wrong
    // fingerprint, further down, is reported.
    EXPECT_FALSE(registry->checkCachedFingerprint(std::nullopt, QString("aa")));
    EXPECT_TRUE(logLines().isEmpty());
    EXPECT_FALSE(registry->checkCachedFingerprint(device, QString("bb")));
    EXPECT_EQ(logLines(), QStringList{"[TCP] Ignored cached device fingerprint mismatch from "
                                      "10.0.0.5: expected bb, got aa"});
}

TEST_F(RegistryTest, ClearingForgetsDevicesPresenceAndSuspects)
{
    // Keeps the heartbeat from settling the suspicion before the clearing does.
    serverRunning = false;
    auto registry = makeRegistry();
    registry->registerDevice(peer("10.0.0.5", "aa", "A"));
    registry->suspectDeviceLost("aa", "10.0.0.5", 49284);
    registry->clearNearbyDevices();
    EXPECT_TRUE(registry->state().devices.empty());
    EXPECT_EQ(registry->presenceOf("aa"), nullptr);
    EXPECT_FALSE(registry->isSuspect("aa"));
}

/*
 * Exercises the requests the registry sends to peers: hello, info, sweeps over addresses or
 * favourites, and rechecks. The fake prober answers from a table by address and records each call,
 * so a test can tell a fresh request from a reused answer. With its hold flag set, requests stay
 * open until released, which lets several callers overlap. The tests also pin down the side
 * effects, since a hello registers the peer and an info request does not, though both bring a
 * matching favourite up to date.
 */
#include "discovery/registry_fixture.h"
#include "support/await_task.h"

#include <chrono>

using namespace zarvelo;
using namespace std::chrono_literals;
using test::peer;

namespace {

using ProbesTest = test::RegistryFixture;

const QString kIp = QStringLiteral("10.0.0.5");
constexpr int kPort = 49284;

} // namespace

TEST_F(ProbesTest, ConcurrentAndRepeatedAnnouncementsOfOnePeerShareOneHello)
{
    const auto device = peer(kIp, "aa", "A");
    prober->peers[kIp] = device;
    prober->hold = true;
    auto registry = makeRegistry();

    // The outer optional tells whether the task has finished, the inner one whether a peer
    // answered. The value_or calls below fold both failures into an empty device, which differs
    // from the expected one.
    std::optional<std::optional<core::Device>> first, second, third, fourth;
    auto a = test::storeResult(registry->verifyEndpoint(kIp, kPort, QString("aa")), &first);
    // The other letter case must join the open hello instead of starting a second one.
    auto b = test::storeResult(registry->verifyEndpoint(kIp, kPort, QString("AA")), &second);
    EXPECT_EQ(prober->calls, QStringList{"hello 10.0.0.5:49284"});
    prober->releaseAll();
    EXPECT_EQ(first.value_or(std::nullopt), device);
    EXPECT_EQ(second.value_or(std::nullopt), device);

    // At 4999 ms the earlier answer still serves. The prober is still holding, so a result that
    // arrives without a release cannot come from a new request.
    clock->advance(4999ms);
    auto c = test::storeResult(registry->verifyEndpoint(kIp, kPort, QString("aa")), &third);
    EXPECT_EQ(third.value_or(std::nullopt), device);
    EXPECT_EQ(prober->calls.size(), 1);

    // This completes 5000 ms, where the answer has expired and a new hello goes out.
    clock->advance(1ms);
    auto d = test::storeResult(registry->verifyEndpoint(kIp, kPort, QString("aa")), &fourth);
    EXPECT_EQ(prober->calls.size(), 2);
    prober->releaseAll();
    EXPECT_EQ(fourth.value_or(std::nullopt), device);
}

TEST_F(ProbesTest, AHelloWithoutAnswerIsSentAgainOnTheNextAnnouncement)
{
    auto registry = makeRegistry();
    EXPECT_FALSE(test::awaitTask(registry->verifyEndpoint(kIp, kPort, QString("aa"))));
    // The table is empty, so the first hello failed. A failure must not be remembered as an answer
    // is, or a peer that comes up a moment later would be ignored.
    EXPECT_FALSE(test::awaitTask(registry->verifyEndpoint(kIp, kPort, QString("aa"))));
    EXPECT_EQ(prober->calls.size(), 2);
}

TEST_F(ProbesTest, ARecentAnswerOfAnotherPeerDoesNotPassForTheExpectedOne)
{
    prober->peers[kIp] = peer(kIp, "aa", "A");
    auto registry = makeRegistry();
    // With no fingerprint expected, whoever answers is accepted, and the answer of "aa" is kept
    // for this address.
    test::awaitTask(registry->verifyEndpoint(kIp, kPort, std::nullopt));
    // The kept answer is checked against "bb" and refused without a second hello.
    EXPECT_FALSE(test::awaitTask(registry->verifyEndpoint(kIp, kPort, QString("bb"))));
    EXPECT_EQ(prober->calls.size(), 1);
    EXPECT_TRUE(
        logLines().last().startsWith("[TCP] Ignored cached device fingerprint mismatch from "));
}

TEST_F(ProbesTest, AnAnsweredHelloRegistersThePeerAndFollowsItsFavourite)
{
    test::awaitTask(favorites->dispatch(discovery::AddFavoriteAction{core::FavoriteDevice{
        .id = "1", .fingerprint = "aa", .ip = "10.0.0.1", .port = 1, .alias = "Old"}}));
    // The peer reports port 53317 although it is asked on 49284; the favourite must take over the
    // reported port, along with the new address and alias.
    prober->peers[kIp] = peer(kIp, "aa", "A", 53317);
    auto registry = makeRegistry();

    test::awaitTask(registry->helloEndpoint(kIp, kPort, QString("aa")));

    EXPECT_TRUE(registry->isKnownIp(kIp));
    const auto favorite = favorites->state().at(0);
    EXPECT_EQ(favorite.ip, kIp);
    EXPECT_EQ(favorite.port, 53317);
    EXPECT_EQ(favorite.alias, "A");
}

TEST_F(ProbesTest, AnInfoRequestFollowsTheFavouriteButLeavesRegistrationToTheCaller)
{
    test::awaitTask(favorites->dispatch(discovery::AddFavoriteAction{core::FavoriteDevice{
        .id = "1", .fingerprint = "aa", .ip = "10.0.0.1", .port = kPort, .alias = "A"}}));
    prober->peers[kIp] = peer(kIp, "aa", "A");
    auto registry = makeRegistry();

    const auto answer = test::awaitTask(registry->refreshDeviceInfo(kIp, kPort, QString("aa")));

    ASSERT_TRUE(answer);
    // The caller gets the device but has to register it itself; just the favourite has moved to
    // the new address.
    EXPECT_FALSE(registry->isKnownIp(kIp));
    EXPECT_EQ(favorites->state().at(0).ip, kIp);
    EXPECT_EQ(prober->calls, QStringList{"info 10.0.0.5:49284"});
}

TEST_F(ProbesTest, AddressAndFavouriteProbesPassOnOnlyThePeersThatAnswered)
{
    prober->peers["10.0.0.2"] = peer("10.0.0.2", "bb", "B");
    prober->peers["10.0.0.3"] = peer("10.0.0.3", "cc", "C");
    auto registry = makeRegistry();

    auto collect = [](std::shared_ptr<discovery::NearbyDevicesNotifier::AnswerPool> pool) {
        QStringList ips;
        while (auto device = test::awaitTask(discovery::nextAnswer(pool)))
            ips << device->ip;
        return ips;
    };
    EXPECT_EQ(collect(registry->probeAddresses({"10.0.0.1", "10.0.0.2", "10.0.0.3"}, kPort)),
              (QStringList{"10.0.0.2", "10.0.0.3"}));

    const core::FavoriteDevice stale{
        .id = "1", .fingerprint = "zz", .ip = "10.0.0.2", .port = kPort};
    const core::FavoriteDevice good{
        .id = "2", .fingerprint = "cc", .ip = "10.0.0.3", .port = kPort};
    EXPECT_EQ(collect(registry->probeFavorites({stale, good})), QStringList{"10.0.0.3"});
}

TEST_F(ProbesTest, ARecheckKeepsAnAnsweringPeerAndDropsASilentOneOnlyFromItsOwnAddress)
{
    // Port 4000 differs from the default, so the recorded call shows that the recheck uses the
    // device's own port.
    const auto phone = peer(kIp, "ab", "Phone", 4000);
    prober->peers[kIp] = phone;
    auto registry = makeRegistry();

    // The registry starts empty, so the entry checked next was put there by the recheck itself.
    EXPECT_TRUE(test::awaitTask(registry->recheckPeer(phone)));
    EXPECT_EQ(deviceIps(*registry), QStringList{kIp});
    EXPECT_EQ(prober->calls, QStringList{"info 10.0.0.5:4000"});

    // Another peer took the address over: the silent one is not found, the newcomer stays.
    registry->registerDevice(peer(kIp, "cd", "Tablet"));
    prober->peers.clear();
    EXPECT_FALSE(test::awaitTask(registry->recheckPeer(phone)));
    EXPECT_EQ(registry->deviceByFingerprint("cd").value_or(core::Device{}).ip, kIp);

    // Puts the phone back in the tablet's place, so that its silence now does remove the entry.
    registry->registerDevice(phone);
    EXPECT_FALSE(test::awaitTask(registry->recheckPeer(peer(kIp, "AB", "Phone", 4000))));
    EXPECT_TRUE(deviceIps(*registry).isEmpty()) << "fingerprints compare in any case";
}

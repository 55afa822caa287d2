#include "core/key_value_store.h"
#include "core/persistence_service.h"
#include "discovery/registry/favorite_devices_notifier.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

using namespace zarvelo;
using discovery::AddFavoriteAction;
using discovery::FavoriteDevicesNotifier;
using discovery::FavoriteList;
using discovery::RemoveFavoriteAction;
using discovery::ReorderFavoritesAction;
using discovery::UpdateFavoriteEndpointAction;
using test::awaitTask;

namespace {

// A store that counts its writes and can be told to refuse them.
class CountingStore final : public core::KeyValueStore
{
public:
    std::optional<core::StoreValue> value(const QString &key) const override
    {
        return inner.value(key);
    }
    QCoro::Task<> apply(std::vector<core::StoreChange> changes) override
    {
        applyBlocking(std::move(changes));
        co_return;
    }
    void applyBlocking(std::vector<core::StoreChange> changes) override
    {
        if (refuse)
            throw core::StoreWriteError("disk full");
        ++writes;
        inner.applyBlocking(std::move(changes));
    }
    core::MemoryKeyValueStore inner;
    int writes = 0;
    bool refuse = false;
};

core::FavoriteDevice favorite(const QString &name)
{
    return core::FavoriteDevice{.id = "id-" + name,
                                .fingerprint = "fp-" + name,
                                .ip = "10.0.0.1",
                                .port = 49284,
                                .alias = name};
}

class FavoritesTest : public ::testing::Test
{
protected:
    std::unique_ptr<FavoriteDevicesNotifier> make(const FavoriteList &initial)
    {
        core::PersistenceService service(store, {});
        discovery::saveFavorites(service, initial);
        store->writes = 0;
        return std::make_unique<FavoriteDevicesNotifier>(persistence);
    }

    QStringList aliases(const FavoriteList &list) const
    {
        QStringList names;
        for (const auto &entry : list)
            names << entry.alias;
        return names;
    }

    FavoriteList stored() const { return persistence->getFavorites(); }

    std::shared_ptr<CountingStore> store = std::make_shared<CountingStore>();
    std::shared_ptr<core::PersistenceService> persistence =
        std::make_shared<core::PersistenceService>(store, QString());
};

} // namespace

TEST_F(FavoritesTest, StartsWithTheStoredListAndSkipsADamagedEntry)
{
    store->inner.applyBlocking(
        {{QStringLiteral("devices"),
          core::StoreValue::array({core::favoriteToJson(favorite("A")).toStdString(), "not json",
                                   core::favoriteToJson(favorite("B")).toStdString()})}});
    FavoriteDevicesNotifier notifier(persistence);
    EXPECT_EQ(aliases(notifier.state()), (QStringList{"A", "B"}));
}

TEST_F(FavoritesTest, AddingAKnownFingerprintReplacesTheEntryInPlaceAndANewOneIsAppended)
{
    auto notifier = make({favorite("A"), favorite("B"), favorite("C")});
    // Fingerprints are hex digits in whichever case the peer wrote them.
    auto replacement = favorite("B").withAlias("B2").withAllowUpload(false).withFingerprint("FP-B");
    awaitTask(notifier->dispatch(AddFavoriteAction{replacement}));
    EXPECT_EQ(notifier->state()[1], replacement);
    EXPECT_EQ(aliases(notifier->state()), (QStringList{"A", "B2", "C"}));

    awaitTask(notifier->dispatch(AddFavoriteAction{favorite("D")}));
    EXPECT_EQ(aliases(stored()), (QStringList{"A", "B2", "C", "D"}));
    EXPECT_EQ(store->writes, 2);
}

TEST_F(FavoritesTest, EndpointUpdatesChangeOnlyAKnownFavouriteWhoseEndpointDiffers)
{
    auto base = favorite("A").withEditedAlias(QStringLiteral("Office"));
    struct Case
    {
        const char *name;
        UpdateFavoriteEndpointAction action;
        bool stores;
        int port;
    } cases[] = {
        {"unknown fingerprint", {"fp-X", "A", "10.0.0.1", 1}, false, 49284},
        {"fingerprint in other case", {"FP-A", "A", "10.0.0.1", 53317}, true, 53317},
        {"nothing differs", {"fp-A", "A", "10.0.0.1", 49284}, false, 49284},
        {"only the port differs", {"fp-A", "A", "10.0.0.1", 53317}, true, 53317},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto notifier = make({base});
        const FavoriteList after = awaitTask(notifier->dispatch(c.action));
        EXPECT_EQ(store->writes, c.stores ? 1 : 0);
        EXPECT_EQ(after[0].port, c.port);
        EXPECT_EQ(after[0].alias, QStringLiteral("A"));
        EXPECT_EQ(after[0].editedAlias, base.editedAlias);
        EXPECT_EQ(stored(), after);
    }

    auto notifier = make({base});
    awaitTask(
        notifier->dispatch(UpdateFavoriteEndpointAction{"fp-A", "Laptop", "10.0.0.9", 49284}));
    EXPECT_EQ(notifier->state()[0], base.withAlias("Laptop").withIp("10.0.0.9"));
}

TEST_F(FavoritesTest, RemovingDropsEveryEntryOfTheFingerprintAndStoresEvenWhenNoneMatched)
{
    auto notifier = make({favorite("A"), favorite("B"), favorite("A").withId("second"),
                          favorite("A").withId("upper").withFingerprint("FP-A")});
    awaitTask(notifier->dispatch(RemoveFavoriteAction{"fp-A"}));
    EXPECT_EQ(aliases(notifier->state()), (QStringList{"B"}));
    awaitTask(notifier->dispatch(RemoveFavoriteAction{"fp-Z"}));
    EXPECT_EQ(store->writes, 2);
    EXPECT_EQ(aliases(stored()), (QStringList{"B"}));
}

TEST_F(FavoritesTest, MovesShiftTheEntriesBetweenAndOutOfRangeMovesDoNothing)
{
    const struct
    {
        int from;
        int to;
        QStringList expected;
        bool stores;
    } moves[] = {
        {0, 2, {"B", "C", "A", "D"}, true},  {3, 1, {"A", "D", "B", "C"}, true},
        {2, 2, {"A", "B", "C", "D"}, true},  {4, 0, {"A", "B", "C", "D"}, false},
        {0, 4, {"A", "B", "C", "D"}, false}, {-1, 0, {"A", "B", "C", "D"}, false},
    };
    for (const auto &move : moves) {
        SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(move.from).arg(move.to).toStdString());
        auto notifier = make({favorite("A"), favorite("B"), favorite("C"), favorite("D")});
        const auto after =
            awaitTask(notifier->dispatch(ReorderFavoritesAction{move.from, move.to}));
        EXPECT_EQ(aliases(after), move.expected);
        EXPECT_EQ(aliases(stored()), move.expected);
        EXPECT_EQ(store->writes, move.stores ? 1 : 0);
    }
}

TEST_F(FavoritesTest, AFailedStoreWriteLeavesTheListAsItWasAndReachesTheCaller)
{
    auto notifier = make({favorite("A")});
    int notices = 0;
    auto subscription = notifier->listen([&](const FavoriteList &) { ++notices; });
    store->refuse = true;
    EXPECT_THROW(awaitTask(notifier->dispatch(AddFavoriteAction{favorite("B")})),
                 core::StoreWriteError);
    EXPECT_EQ(aliases(notifier->state()), (QStringList{"A"}));
    EXPECT_EQ(notices, 0);
}

TEST(FavoriteDevice, ACallingPairedPeerGetsItsEditedNameAndTheCallersAddress)
{
    auto base = favorite("A");
    EXPECT_EQ(
        discovery::deviceFromFavorite(base, "10.0.0.7"),
        (core::Device{"10.0.0.7", 49284, "fp-A", "A", std::nullopt, core::DeviceType::unknown}));
    EXPECT_EQ(
        discovery::deviceFromFavorite(base.withEditedAlias(QStringLiteral("Desk")), "10.0.0.7")
            .alias,
        QStringLiteral("Desk"));
}

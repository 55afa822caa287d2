/*
 * Holds the list of favorites as notifier state and keeps the stored copy in step with it. Each
 * action takes the chain's lock, edits a copy of the state and passes it to saveAndPublish, which
 * writes first and publishes second. The lock is held until the action ends, so two actions cannot
 * start from the same list and lose one of the edits. Entries are matched through
 * core::sameFingerprint.
 */
#include "discovery/registry/favorite_devices_notifier.h"

#include "core/fingerprint_match.h"
#include "core/settings_keys.h"

#include <algorithm>

namespace zarvelo::discovery {

namespace {

FavoriteList::iterator findByFingerprint(FavoriteList &list, const QString &fingerprint)
{
    return std::find_if(list.begin(), list.end(), [&](const core::FavoriteDevice &favorite) {
        return core::sameFingerprint(favorite.fingerprint, fingerprint);
    });
}

} // namespace

// The base class is initialised before the member, so getFavorites runs while `persistence` still
// holds its pointer. A null pointer is not allowed.
FavoriteDevicesNotifier::FavoriteDevicesNotifier(
    std::shared_ptr<core::PersistenceService> persistence)
    : core::Notifier<FavoriteList>(persistence->getFavorites())
    , m_persistence(std::move(persistence))
{}

QCoro::Task<> FavoriteDevicesNotifier::saveAndPublish(FavoriteList list)
{
    // If the write throws, setState is not reached, and listeners do not see a list that failed to
    // be stored.
    auto saving = saveFavorites(*m_persistence, list);
    co_await std::move(saving);
    setState(std::move(list));
}

QCoro::Task<FavoriteList> FavoriteDevicesNotifier::dispatch(AddFavoriteAction action)
{
    // Each action reads the list that the one before it stored.
    auto guard = co_await m_chain.lock();
    FavoriteList list = state();
    // A known fingerprint is replaced whole but keeps its place in the list; a new one goes to the
    // end.
    if (auto it = findByFingerprint(list, action.favorite.fingerprint); it != list.end())
        *it = std::move(action.favorite);
    else
        list.push_back(std::move(action.favorite));
    auto saving = saveAndPublish(std::move(list));
    co_await std::move(saving);
    co_return state();
}

QCoro::Task<FavoriteList> FavoriteDevicesNotifier::dispatch(UpdateFavoriteEndpointAction action)
{
    auto guard = co_await m_chain.lock();
    FavoriteList list = state();
    auto it = findByFingerprint(list, action.fingerprint);
    // An update never adds a favorite: an unknown fingerprint returns the list as it is, with
    // nothing written.
    if (it == list.end())
        co_return list;
    // Unchanged values end here too, which spares a write and a state change when a device reports
    // the same endpoint again.
    if (it->alias == action.alias && it->ip == action.ip && it->port == action.port)
        co_return list;
    *it = it->withAlias(action.alias).withIp(action.ip).withPort(action.port);
    auto saving = saveAndPublish(std::move(list));
    co_await std::move(saving);
    co_return state();
}

QCoro::Task<FavoriteList> FavoriteDevicesNotifier::dispatch(RemoveFavoriteAction action)
{
    auto guard = co_await m_chain.lock();
    FavoriteList list = state();
    // Removes every match. If there is none, the same list is still written and published.
    std::erase_if(list, [&](const core::FavoriteDevice &favorite) {
        return core::sameFingerprint(favorite.fingerprint, action.fingerprint);
    });
    auto saving = saveAndPublish(std::move(list));
    co_await std::move(saving);
    co_return state();
}

QCoro::Task<FavoriteList> FavoriteDevicesNotifier::dispatch(ReorderFavoritesAction action)
{
    auto guard = co_await m_chain.lock();
    FavoriteList list = state();
    const int size = static_cast<int>(list.size());
    // Both indexes are checked against the current list, so an index taken from a longer, older
    // list changes nothing. An empty list refuses every move.
    if (action.oldIndex < 0 || action.oldIndex >= size || action.newIndex < 0 ||
        action.newIndex >= size)
        co_return list;
    const auto from = list.begin() + action.oldIndex;
    const auto to = list.begin() + action.newIndex;
    // `newIndex` is the final position of the moved entry. In A B C D, moving 0 to 2 gives B C A
    // D, and moving 3 to 1 gives A D B C. Equal indexes leave the order alone but still save.
    if (action.oldIndex < action.newIndex)
        std::rotate(from, from + 1, to + 1);
    else
        std::rotate(to, from, from + 1);
    auto saving = saveAndPublish(std::move(list));
    co_await std::move(saving);
    co_return state();
}

// Writes the complete list under one key, even when a single entry changed. The order of the texts
// is the order of the favorites, so a reordering is stored without any index field.
QCoro::Task<> saveFavorites(core::PersistenceService &persistence, const FavoriteList &list)
{
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(list.size()));
    for (const core::FavoriteDevice &favorite : list)
        texts << core::favoriteToJson(favorite);
    return persistence.writeTextList(QString::fromLatin1(core::settings_keys::favorites), texts);
}

core::Device deviceFromFavorite(const core::FavoriteDevice &favorite, const QString &ip)
{
    // The address comes from the caller, not from `favorite.ip`, while the port is the stored one.
    // A name edited by the user wins over the device's own alias.
    return core::Device{
        .ip = ip,
        .port = favorite.port,
        .fingerprint = favorite.fingerprint,
        .alias = favorite.editedAlias.value_or(favorite.alias),
        .deviceModel = favorite.deviceModel,
        .deviceType = favorite.deviceType,
    };
}

const core::Provider<FavoriteDevicesNotifier> favoriteDevicesProvider{
    "favoriteDevicesProvider", [](core::StateContainer &container) {
        return std::make_shared<FavoriteDevicesNotifier>(
            container.readShared(core::persistenceProvider));
    }};

} // namespace zarvelo::discovery

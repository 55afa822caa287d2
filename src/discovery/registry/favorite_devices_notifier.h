#pragma once

#include "core/device.h"
#include "core/favorite_device.h"
#include "core/notifier.h"
#include "core/persistence_service.h"
#include "core/state_container.h"
#include "core/async_lock.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

namespace zarvelo::discovery {

using FavoriteList = std::vector<core::FavoriteDevice>;

struct AddFavoriteAction
{
    core::FavoriteDevice favorite;
};

// A peer that answered a discovery request, with the values it showed there.
struct UpdateFavoriteEndpointAction
{
    QString fingerprint;
    QString alias;
    QString ip;
    int port = 0;
};

struct RemoveFavoriteAction
{
    QString fingerprint;
};

struct ReorderFavoritesAction
{
    int oldIndex = 0;
    int newIndex = 0;
};

// The paired and remembered peers in the user's order. Every action stores the new list
// under "devices" first and publishes it only once the store took it, so a failed write
// leaves the list as it was and reaches the caller. Fingerprints match without regard to case.
class FavoriteDevicesNotifier : private core::Notifier<FavoriteList>
{
public:
    explicit FavoriteDevicesNotifier(std::shared_ptr<core::PersistenceService> persistence);

    using core::Notifier<FavoriteList>::state;
    using core::Notifier<FavoriteList>::listen;

    // Each gives the list as it is afterwards.
    QCoro::Task<FavoriteList> dispatch(AddFavoriteAction action);
    QCoro::Task<FavoriteList> dispatch(UpdateFavoriteEndpointAction action);
    QCoro::Task<FavoriteList> dispatch(RemoveFavoriteAction action);
    // Indexes outside the list leave it unchanged and store nothing.
    QCoro::Task<FavoriteList> dispatch(ReorderFavoritesAction action);

private:
    QCoro::Task<> saveAndPublish(FavoriteList list);

    std::shared_ptr<core::PersistenceService> m_persistence;
    // The store is written off the loop: without this, two actions would each change the
    // list as it was before either, and the later one would drop the other's change.
    core::AsyncLock m_chain;
};

// Writes the list under "devices", one JSON text per favourite, in order.
QCoro::Task<> saveFavorites(core::PersistenceService &persistence, const FavoriteList &list);

// The device of a paired peer that calls from `ip`, under the name the user gave it.
core::Device deviceFromFavorite(const core::FavoriteDevice &favorite, const QString &ip);

extern const core::Provider<FavoriteDevicesNotifier> favoriteDevicesProvider;

} // namespace zarvelo::discovery

/*
 * Converts favourites to and from their JSON text and rebuilds a favourite from a peer's current
 * details.
 */
#include "core/favorite_device.h"

#include "core/identifiers.h"

namespace zarvelo::core {

QString favoriteToJson(const FavoriteDevice &device)
{
    return jsonText(device.toMap());
}

FavoriteDevice favoriteFromJson(const QString &text)
{
    return FavoriteDevice::fromMap(parseJsonText(text, FavoriteDevice::typeName));
}

FavoriteDevice favoriteForPeer(const Device &peer, const std::optional<FavoriteDevice> &existing)
{
    FavoriteDevice favorite;
    // The id is new even when a favourite is replaced, so it does not lead back to the existing
    // entry.
    favorite.id = newRandomId();
    favorite.fingerprint = peer.fingerprint;
    favorite.ip = peer.ip;
    favorite.port = peer.port;
    favorite.alias = peer.alias;
    favorite.editedAlias = existing ? existing->editedAlias : std::nullopt;
    favorite.deviceType = peer.deviceType;
    favorite.deviceModel = peer.deviceModel;
    // Without an existing favourite, the peer may upload and overwrite and is shown.
    favorite.allowUpload = existing ? existing->allowUpload : true;
    favorite.allowOverwrite = existing ? existing->allowOverwrite : true;
    favorite.hideDevice = existing ? existing->hideDevice : false;
    return favorite;
}

} // namespace zarvelo::core

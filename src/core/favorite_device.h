#pragma once

#include "core/device.h"

#include "core/record.h"

namespace zarvelo::core {

// A paired or remembered peer. Stored as one compact JSON text per favourite.
struct FavoriteDevice
{
    static constexpr const char *typeName = "FavoriteDevice";

    QString id{};
    QString fingerprint{};
    QString ip{};
    int port = 0;
    QString alias{};
    DeviceType deviceType = DeviceType::unknown;
    std::optional<QString> deviceModel{};
    std::optional<QString> pairId{};
    bool allowUpload = true;
    bool allowOverwrite = true;
    bool hideDevice = false;
    std::optional<QString> editedAlias{};

    static auto fields()
    {
        return std::make_tuple(field("id", &FavoriteDevice::id),
                               field("fingerprint", &FavoriteDevice::fingerprint),
                               field("ip", &FavoriteDevice::ip),
                               field("port", &FavoriteDevice::port),
                               field("alias", &FavoriteDevice::alias),
                               field("deviceType", &FavoriteDevice::deviceType),
                               field("deviceModel", &FavoriteDevice::deviceModel),
                               field("pairId", &FavoriteDevice::pairId),
                               field("allowUpload", &FavoriteDevice::allowUpload, true),
                               field("allowOverwrite", &FavoriteDevice::allowOverwrite, true),
                               field("hideDevice", &FavoriteDevice::hideDevice, false),
                               field("editedAlias", &FavoriteDevice::editedAlias));
    }

    bool operator==(const FavoriteDevice &) const = default;

    Json toMap() const { return recordToJson(*this); }
    static FavoriteDevice fromMap(const Json &object)
    {
        return recordFromJson<FavoriteDevice>(object);
    }

    ZARVELO_WITH(FavoriteDevice, Id, id)
    ZARVELO_WITH(FavoriteDevice, Fingerprint, fingerprint)
    ZARVELO_WITH(FavoriteDevice, Ip, ip)
    ZARVELO_WITH(FavoriteDevice, Port, port)
    ZARVELO_WITH(FavoriteDevice, Alias, alias)
    ZARVELO_WITH(FavoriteDevice, DeviceType, deviceType)
    ZARVELO_WITH(FavoriteDevice, DeviceModel, deviceModel)
    ZARVELO_WITH(FavoriteDevice, PairId, pairId)
    ZARVELO_WITH(FavoriteDevice, AllowUpload, allowUpload)
    ZARVELO_WITH(FavoriteDevice, AllowOverwrite, allowOverwrite)
    ZARVELO_WITH(FavoriteDevice, HideDevice, hideDevice)
    ZARVELO_WITH(FavoriteDevice, EditedAlias, editedAlias)
};

// The stored form of one favourite: compact JSON text of `toMap`.
QString favoriteToJson(const FavoriteDevice &device);

// Reads one stored text; fails with RecordDecodeError when it is no JSON object or
// misses a required key.
// The favourite stored for a peer as it describes itself now: a new id, its identity,
// address and device, with the user's own choices (edited alias, upload and overwrite
// rights, hidden) kept from the favourite it replaces, if any. No pair id.
FavoriteDevice favoriteForPeer(const Device &peer, const std::optional<FavoriteDevice> &existing);

FavoriteDevice favoriteFromJson(const QString &text);

} // namespace zarvelo::core

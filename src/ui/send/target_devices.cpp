/*
 * Splits the found devices into a visible and a hidden list and answers questions about the
 * favourite that belongs to a device. Devices and favourites are matched by fingerprint, and the
 * first favourite with it counts. Hidden types come in as a bit mask, with the type's number as
 * the bit position, and are handed to the filter menu as a sorted list. Nothing is kept between
 * calls.
 */
#include "ui/send/target_devices.h"

#include <QHash>

#include <algorithm>

namespace zarvelo::ui {

namespace {

constexpr int kTypeCount = 7;
// Sorts devices without a favourite behind the favourites, as long as there are fewer favourites
// than this.
constexpr int kNoFavoriteKey = 1048576;

} // namespace

std::vector<core::DeviceType> hiddenTypesOf(qint64 hideDeviceTypes)
{
    std::vector<core::DeviceType> types;
    for (int index = 0; index < kTypeCount; ++index) {
        // A mask of 5 has bits 0 and 2 set and gives the types numbered 0 and 2.
        if (hideDeviceTypes & (qint64(1) << index))
            types.push_back(core::DeviceType(index));
    }
    return types;
}

std::vector<core::DeviceType> toggleHiddenType(const std::vector<core::DeviceType> &hidden,
                                               core::DeviceType type)
{
    std::vector<core::DeviceType> result;
    bool wasHidden = false;
    for (core::DeviceType each : hidden) {
        if (each == type)
            wasHidden = true;
        else
            result.push_back(each);
    }
    if (!wasHidden)
        result.push_back(type);
    // Restores the ascending order that hiddenTypesOf() gives, so the same set of types makes the
    // same list whatever the order of the toggles.
    std::sort(result.begin(), result.end());
    return result;
}

std::optional<core::FavoriteDevice> favoriteOf(const core::Device &device,
                                               const std::vector<core::FavoriteDevice> &favorites)
{
    for (const auto &favorite : favorites) {
        if (favorite.fingerprint == device.fingerprint)
            return favorite;
    }
    return std::nullopt;
}

TargetDevices targetDevicesOf(const QList<core::Device> &devices,
                              const std::vector<core::FavoriteDevice> &favorites, bool hideUnpaired,
                              qint64 hideDeviceTypes)
{
    // The first favourite with a fingerprint decides, as the lookup by fingerprint does.
    QHash<QString, int> position;
    QHash<QString, bool> hiddenFavorite;
    for (int i = 0; i < int(favorites.size()); ++i) {
        if (position.contains(favorites[i].fingerprint))
            continue;
        position.insert(favorites[i].fingerprint, i);
        hiddenFavorite.insert(favorites[i].fingerprint, favorites[i].hideDevice);
    }
    struct Keyed
    {
        int key;
        core::Device device;
    };
    std::vector<Keyed> visible;
    std::vector<Keyed> hidden;
    for (const core::Device &device : devices) {
        const bool typeHidden = (hideDeviceTypes >> int(device.deviceType)) & 1;
        const auto found = position.find(device.fingerprint);
        const bool isFavorite = found != position.end();
        // A hidden type hides even a favourite. Otherwise a favourite follows its own hideDevice
        // flag and is not affected by hideUnpaired, which decides only for devices without one.
        const bool shown = !typeHidden
            && (isFavorite ? !hiddenFavorite.value(device.fingerprint) : !hideUnpaired);
        (shown ? visible : hidden).push_back({isFavorite ? *found : kNoFavoriteKey, device});
    }
    const auto byKey = [](const Keyed &a, const Keyed &b) { return a.key < b.key; };
    // Stable, so devices with equal keys, such as those without a favourite, keep their incoming
    // order. Devices at favourite positions 2, none and 0 come out as 0, 2, none.
    std::stable_sort(visible.begin(), visible.end(), byKey);
    std::stable_sort(hidden.begin(), hidden.end(), byKey);
    TargetDevices result;
    for (auto &each : visible)
        result.visibleDevices.append(std::move(each.device));
    for (auto &each : hidden)
        result.hiddenDevices.append(std::move(each.device));
    return result;
}

QString targetDisplayName(const core::Device &device,
                          const std::optional<core::FavoriteDevice> &favorite)
{
    if (favorite) {
        if (favorite->editedAlias)
            return *favorite->editedAlias;
        return favorite->alias;
    }
    return device.alias;
}

bool isPairedTarget(const std::optional<core::FavoriteDevice> &favorite)
{
    // Being a favourite is not enough; it must also carry a pair id.
    return favorite && favorite->pairId.has_value();
}

} // namespace zarvelo::ui

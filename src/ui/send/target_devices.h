#pragma once

#include "core/device.h"
#include "core/enums.h"
#include "core/favorite_device.h"
#include "core/session_records.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace zarvelo::ui {

// The targets of the send page: the devices listed and those shown only on demand.
struct TargetDevices
{
    QList<core::Device> visibleDevices;
    QList<core::Device> hiddenDevices;

    bool operator==(const TargetDevices &) const = default;
};

// The types whose bit is set in the mask, in type order.
std::vector<core::DeviceType> hiddenTypesOf(qint64 hideDeviceTypes);

// The filter menu's toggle: the new hidden list with `type` switched. The types the menu
// does not offer keep their bits.
std::vector<core::DeviceType> toggleHiddenType(const std::vector<core::DeviceType> &hidden,
                                               core::DeviceType type);

// Splits the nearby devices (in the registry's order) into listed and hidden ones and
// sorts both by their favourite's place: a device that is not a favourite follows every
// favourite, and equal places keep the registry's order.
TargetDevices targetDevicesOf(const QList<core::Device> &devices,
                              const std::vector<core::FavoriteDevice> &favorites, bool hideUnpaired,
                              qint64 hideDeviceTypes);

// The favourite of a device, by its fingerprint.
std::optional<core::FavoriteDevice> favoriteOf(const core::Device &device,
                                               const std::vector<core::FavoriteDevice> &favorites);

// The card's name: the favourite's own alias for it, else the favourite's alias, else
// the device's.
QString targetDisplayName(const core::Device &device,
                          const std::optional<core::FavoriteDevice> &favorite);
bool isPairedTarget(const std::optional<core::FavoriteDevice> &favorite);

// The running send to a device, found by the target's fingerprint without regard to
// case: the same rule the tap follows, so a card never shows one session and cancels
// another. A device that changed its address keeps its progress.
template <typename Sessions>
std::optional<core::SendSessionState> sendSessionTo(const Sessions &sessions,
                                                    const QString &fingerprint)
{
    if (fingerprint.isEmpty())
        return std::nullopt;
    for (const auto &[id, session] : sessions) {
        if (session.target.fingerprint.compare(fingerprint, Qt::CaseInsensitive) == 0)
            return session;
    }
    return std::nullopt;
}

} // namespace zarvelo::ui

#pragma once

#include "core/device.h"
#include "core/record.h"

#include <set>

namespace zarvelo::core {

// The registry of nearby devices.
struct NearbyDevicesState
{
    static constexpr const char *typeName = "NearbyDevicesState";

    // Local IPv4 addresses whose /24 subnet is being swept right now.
    std::set<QString> runningIps{};
    // Confirmed nearby devices by ip.
    OrderedMap<QString, Device> devices{};
    bool scanningNow = false;
    bool discoverable = true;

    static auto fields()
    {
        return std::make_tuple(field("runningIps", &NearbyDevicesState::runningIps),
                               field("devices", &NearbyDevicesState::devices),
                               field("scanningNow", &NearbyDevicesState::scanningNow),
                               field("discoverable", &NearbyDevicesState::discoverable));
    }

    bool operator==(const NearbyDevicesState &) const = default;

    ZARVELO_WITH(NearbyDevicesState, RunningIps, runningIps)
    ZARVELO_WITH(NearbyDevicesState, Devices, devices)
    ZARVELO_WITH(NearbyDevicesState, ScanningNow, scanningNow)
    ZARVELO_WITH(NearbyDevicesState, Discoverable, discoverable)
};

// This device's own private IPv4 addresses, in display order. Before the first look at
// the interfaces it is empty and not initialized.
struct NetworkState
{
    static constexpr const char *typeName = "NetworkState";

    QStringList localIps{};
    bool initialized = false;

    static auto fields()
    {
        return std::make_tuple(field("localIps", &NetworkState::localIps),
                               field("initialized", &NetworkState::initialized));
    }

    bool operator==(const NetworkState &) const = default;
};

} // namespace zarvelo::core

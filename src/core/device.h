/*
 * Holds the two descriptions of a device: the full one used for peers, and the smaller one this
 * device starts from. Both are plain values compared member by member, and each lists its members
 * by name in fields(), which must grow along with the struct.
 */
#pragma once

#include "core/record.h"

namespace zarvelo::core {

// A peer as known to this device; handed between discovery, protocol and views.
struct Device
{
    static constexpr const char *typeName = "Device";

    QString ip{};
    // Is -1 in this device's own entry while no server runs.
    int port = 0;
    QString fingerprint{};
    QString alias{};
    std::optional<QString> deviceModel{};
    DeviceType deviceType = DeviceType::unknown;

    static auto fields()
    {
        return std::make_tuple(field("ip", &Device::ip), field("port", &Device::port),
                               field("fingerprint", &Device::fingerprint),
                               field("alias", &Device::alias),
                               field("deviceModel", &Device::deviceModel),
                               field("deviceType", &Device::deviceType));
    }

    // Compares the address as well, so one peer seen at two addresses gives unequal values;
    // compare fingerprints to match identities.
    bool operator==(const Device &) const = default;
};

// This device's own kind and model, supplied at start.
struct DeviceRawInfo
{
    static constexpr const char *typeName = "DeviceRawInfo";

    DeviceType deviceType = DeviceType::unknown;
    QString deviceModel{};

    static auto fields()
    {
        return std::make_tuple(field("deviceType", &DeviceRawInfo::deviceType),
                               field("deviceModel", &DeviceRawInfo::deviceModel));
    }

    bool operator==(const DeviceRawInfo &) const = default;
};

} // namespace zarvelo::core

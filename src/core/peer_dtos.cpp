#include "core/peer_dtos.h"

namespace zarvelo::core {

Device RegisterDto::toDevice(const QString &ip, int fallbackPort) const
{
    return Device{ip,          port.value_or(fallbackPort),
                  fingerprint, alias,
                  deviceModel, deviceType.value_or(DeviceType::unknown)};
}

PairDto decodePairDto(const Json &object)
{
    return PairDto::fromMap(object);
}

} // namespace zarvelo::core

/*
 * Builds devices from received self-descriptions and log text from pre-upload requests.
 */
#include "core/peer_dtos.h"

namespace zarvelo::core {

Device RegisterDto::toDevice(const QString &ip, int fallbackPort) const
{
    // A port in the description wins over the fallback, even 0; with none and a fallbackPort of
    // 5000, the device gets 5000.
    return Device{ip,          port.value_or(fallbackPort),
                  fingerprint, alias,
                  deviceModel, deviceType.value_or(DeviceType::unknown)};
}

QString PreUploadRequestDto::toText() const
{
    // Only the presence of the hash is tested, so an empty one also prints as hidden.
    return QStringLiteral("PreUploadRequestDto(pairId: ") + pairId + QStringLiteral(", files: ")
           + ValueCodec<OrderedMap<QString, FileDto>>::text(files)
           + QStringLiteral(", passswordHash: ")
           + (passwordHash ? QStringLiteral("<hidden>") : QStringLiteral("null"))
           + QStringLiteral(", overwriteFiles: ")
           + ValueCodec<std::optional<bool>>::text(overwriteFiles) + QLatin1Char(')');
}

PairDto decodePairDto(const Json &object)
{
    return PairDto::fromMap(object);
}

} // namespace zarvelo::core

#pragma once

#include "core/device.h"
#include "core/file_dto.h"
#include "core/record.h"

namespace zarvelo::core {

// The protocol version this program speaks and sends in every self-description.
inline constexpr const char *kProtocolVersion = "F10";

// Whether a peer's version text belongs to the protocol family this program speaks: every
// version of it starts with "F", whatever follows.
inline bool isCompatibleProtocolVersion(const QString &version)
{
    return version.startsWith(QLatin1Char('F'));
}

// A device's self-description: the info and hello routes, and inside PairDto.
struct RegisterDto
{
    static constexpr const char *typeName = "RegisterDto";

    QString alias{};
    std::optional<QString> deviceModel{};
    std::optional<DeviceType> deviceType{};
    QString fingerprint{};
    std::optional<int> port{};
    QString version = QString::fromLatin1(kProtocolVersion);

    static auto fields()
    {
        return std::make_tuple(field("alias", &RegisterDto::alias),
                               field("deviceModel", &RegisterDto::deviceModel),
                               field("deviceType", &RegisterDto::deviceType),
                               field("fingerprint", &RegisterDto::fingerprint),
                               field("port", &RegisterDto::port),
                               field("version", &RegisterDto::version));
    }

    bool operator==(const RegisterDto &) const = default;

    Json toMap() const { return recordToJson(*this); }
    static RegisterDto fromMap(const Json &object) { return recordFromJson<RegisterDto>(object); }

    // The peer that described itself, reached at `ip`; `fallbackPort` stands in when
    // the description carries no port.
    Device toDevice(const QString &ip, int fallbackPort) const;
};

// Body and reply of the pair route.
struct PairDto
{
    static constexpr const char *typeName = "PairDto";

    RegisterDto info{};
    QString pairId{};

    static auto fields()
    {
        return std::make_tuple(field("info", &PairDto::info), field("pairId", &PairDto::pairId));
    }

    bool operator==(const PairDto &) const = default;

    Json toMap() const { return recordToJson(*this); }
    static PairDto fromMap(const Json &object) { return recordFromJson<PairDto>(object); }
};

PairDto decodePairDto(const Json &object);

// Body of the notify route.
struct NotifyDto
{
    static constexpr const char *typeName = "NotifyDto";

    QString pairId{};
    qint64 code = 0;
    std::optional<QString> text{};

    static auto fields()
    {
        return std::make_tuple(field("pairId", &NotifyDto::pairId),
                               field("code", &NotifyDto::code), field("text", &NotifyDto::text));
    }

    bool operator==(const NotifyDto &) const = default;

    Json toMap() const { return recordToJson(*this); }
    static NotifyDto fromMap(const Json &object) { return recordFromJson<NotifyDto>(object); }
};

// Body of the pre-upload route: the offered files by file id. The wire key of the
// password hash is spelt with three s, on both sides; the two-s spelling is not read.
struct PreUploadRequestDto
{
    static constexpr const char *typeName = "PreUploadRequestDto";

    QString pairId{};
    OrderedMap<QString, FileDto> files{};
    std::optional<QString> passwordHash{};
    std::optional<bool> overwriteFiles{};

    static auto fields()
    {
        return std::make_tuple(field("pairId", &PreUploadRequestDto::pairId),
                               field("files", &PreUploadRequestDto::files),
                               field("passswordHash", &PreUploadRequestDto::passwordHash),
                               field("overwriteFiles", &PreUploadRequestDto::overwriteFiles));
    }

    bool operator==(const PreUploadRequestDto &) const = default;

    // The hash of a short PIN is as good as the PIN: the text form, which log lines
    // and test failures print, says only whether one was sent.
    QString toText() const;

    Json toMap() const { return recordToJson(*this); }
    static PreUploadRequestDto fromMap(const Json &object)
    {
        return recordFromJson<PreUploadRequestDto>(object);
    }
};

// Reply of the pre-upload route: the accepted file ids with their upload tokens.
struct PreUploadResponseDto
{
    static constexpr const char *typeName = "PreUploadResponseDto";

    QString sessionId{};
    OrderedMap<QString, QString> files{};

    static auto fields()
    {
        return std::make_tuple(field("sessionId", &PreUploadResponseDto::sessionId),
                               field("files", &PreUploadResponseDto::files));
    }

    bool operator==(const PreUploadResponseDto &) const = default;

    Json toMap() const { return recordToJson(*this); }
    static PreUploadResponseDto fromMap(const Json &object)
    {
        return recordFromJson<PreUploadResponseDto>(object);
    }
};

} // namespace zarvelo::core

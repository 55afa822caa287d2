#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace zarvelo::core {

// Where the position of a value matters (stored bit masks, wire order, tab order) the
// declaration order below is fixed; do not reorder.
enum class DeviceType { android, ios, mac, windows, linux, unknown, thisDevice };
enum class FileType { image, video, audio, pdf, text, apk, other };
enum class FileStatus { queue, skipped, sending, finished, failed };
enum class SessionStatus {
    waiting,
    sending,
    finished,
    finishedWithErrors,
    canceledBySender,
    canceledByReceiver
};
enum class TransferDirection { upload, receive };
enum class ApiRoute { info, hello, pair, upload, cancel, show };
enum class TrayEntry { open, close };
enum class HomeTab { inbox, send, devices, settings, about };

// Names of an enumeration's values in declaration order, the enumeration's own name
// for the text form, and the value an unknown name reads as (none: unknown names fail).
template <typename E>
struct EnumInfo;

#define ZARVELO_ENUM_INFO(E, FALLBACK, ...)                                                        \
    template <>                                                                                    \
    struct EnumInfo<E>                                                                             \
    {                                                                                              \
        static constexpr std::string_view typeName = #E;                                           \
        static constexpr auto names = std::to_array<std::string_view>({__VA_ARGS__});              \
        static constexpr std::optional<E> fallback = FALLBACK;                                     \
    };

ZARVELO_ENUM_INFO(DeviceType, DeviceType::unknown, "android", "ios", "mac", "windows", "linux",
                  "unknown", "thisDevice")
ZARVELO_ENUM_INFO(FileType, FileType::other, "image", "video", "audio", "pdf", "text", "apk",
                  "other")
ZARVELO_ENUM_INFO(FileStatus, std::nullopt, "queue", "skipped", "sending", "finished", "failed")
ZARVELO_ENUM_INFO(SessionStatus, std::nullopt, "waiting", "sending", "finished",
                  "finishedWithErrors", "canceledBySender", "canceledByReceiver")
ZARVELO_ENUM_INFO(TransferDirection, std::nullopt, "upload", "receive")
ZARVELO_ENUM_INFO(ApiRoute, std::nullopt, "info", "hello", "pair", "upload", "cancel", "show")
ZARVELO_ENUM_INFO(TrayEntry, std::nullopt, "open", "close")
ZARVELO_ENUM_INFO(HomeTab, std::nullopt, "inbox", "send", "devices", "settings", "about")

#undef ZARVELO_ENUM_INFO

template <typename E>
concept NamedEnum = requires { EnumInfo<E>::names; };

// The value's name as written in JSON and stored records ("finishedWithErrors").
template <NamedEnum E>
QString enumName(E value)
{
    const std::string_view name = EnumInfo<E>::names.at(static_cast<std::size_t>(value));
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// "SessionStatus.finishedWithErrors"
template <NamedEnum E>
QString enumText(E value)
{
    const std::string_view type = EnumInfo<E>::typeName;
    return QString::fromLatin1(type.data(), qsizetype(type.size())) + QLatin1Char('.')
           + enumName(value);
}

// Exact, case-sensitive match against the names in declaration order; none when no
// name matches.
template <NamedEnum E>
std::optional<E> enumFromName(std::string_view name)
{
    const auto &names = EnumInfo<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return static_cast<E>(i);
    }
    return std::nullopt;
}

template <NamedEnum E>
std::optional<E> enumFromName(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    return enumFromName<E>(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

// Reads a stored or received name, falling back to `unknown` / `other` where those
// exist: a peer running a newer version may send kinds this build does not know.
DeviceType deviceTypeFromName(const QString &name);
FileType fileTypeFromName(const QString &name);

// Every path of the peer API: one fixed prefix and the route's name ("pre-upload").
QString apiPath(QStringView name);
// The path of a route the peer client calls, named as its value.
QString apiRoutePath(ApiRoute route);

// The lower-case, hyphenated word used for a session's outcome in statistics lines
// ("finished-with-errors", "canceled-by-sender").
QString sessionStatusWord(SessionStatus status);

// Bit n of the "hide_device_types" setting stands for the device type at position n.
constexpr int deviceTypeBit(DeviceType type)
{
    return 1 << static_cast<int>(type);
}

} // namespace zarvelo::core

/*
 * Turns names into values with a fallback for unknown ones, and values into the paths and words
 * used outside the program.
 */
#include "core/enums.h"

namespace zarvelo::core {

DeviceType deviceTypeFromName(const QString &name)
{
    // Matching is case-sensitive, so "Android" reads as unknown.
    return enumFromName<DeviceType>(name).value_or(DeviceType::unknown);
}

FileType fileTypeFromName(const QString &name)
{
    return enumFromName<FileType>(name).value_or(FileType::other);
}

QString apiPath(QStringView name)
{
    return QStringLiteral("/vondex/talvic/") + name.toString();
}

QString apiRoutePath(ApiRoute route)
{
    // ApiRoute::hello becomes "/vondex/talvic/hello", so renaming a value's text changes its path.
    return apiPath(enumName(route));
}

QString sessionStatusWord(SessionStatus status)
{
    // Spelled out because these words are hyphenated, unlike the names enumName gives.
    switch (status) {
    case SessionStatus::waiting:
        return QStringLiteral("waiting");
    case SessionStatus::sending:
        return QStringLiteral("sending");
    case SessionStatus::finished:
        return QStringLiteral("finished");
    case SessionStatus::finishedWithErrors:
        return QStringLiteral("finished-with-errors");
    case SessionStatus::canceledBySender:
        return QStringLiteral("canceled-by-sender");
    case SessionStatus::canceledByReceiver:
        return QStringLiteral("canceled-by-receiver");
    }
    return QStringLiteral("finished");
}

} // namespace zarvelo::core

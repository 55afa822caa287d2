/*
 * Holds one timestamped text and lists its members by key through a static function.
 */
#pragma once

#include "core/record.h"

namespace zarvelo::core {

// One line of the peer log.
struct LogEntry
{
    static constexpr const char *typeName = "LogEntry";

    QDateTime timestamp{};
    QString log{};

    static auto fields()
    {
        return std::make_tuple(field("timestamp", &LogEntry::timestamp),
                               field("log", &LogEntry::log));
    }

    // Notifier::setState needs this to compare whole lists of entries.
    bool operator==(const LogEntry &) const = default;
};

} // namespace zarvelo::core

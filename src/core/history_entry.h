#pragma once

#include "core/record.h"

namespace zarvelo::core {

// One received file in the inbox. Stored as one compact JSON text per entry.
struct HistoryEntry
{
    static constexpr const char *typeName = "HistoryEntry";

    QString id{};
    QString fileName{};
    FileType fileType = FileType::other;
    qint64 fileSize = 0;
    QDateTime timestamp{};
    std::optional<QString> fingerprint{};
    std::optional<QString> alias{};
    bool unread = true;

    static auto fields()
    {
        return std::make_tuple(field("id", &HistoryEntry::id),
                               field("fileName", &HistoryEntry::fileName),
                               field("fileType", &HistoryEntry::fileType),
                               field("fileSize", &HistoryEntry::fileSize),
                               field("timestamp", &HistoryEntry::timestamp),
                               field("fingerprint", &HistoryEntry::fingerprint),
                               field("alias", &HistoryEntry::alias),
                               field("unread", &HistoryEntry::unread, true));
    }

    bool operator==(const HistoryEntry &) const = default;

    Json toMap() const { return recordToJson(*this); }
    static HistoryEntry fromMap(const Json &object) { return recordFromJson<HistoryEntry>(object); }

    ZARVELO_WITH(HistoryEntry, Id, id)
    ZARVELO_WITH(HistoryEntry, FileName, fileName)
    ZARVELO_WITH(HistoryEntry, FileType, fileType)
    ZARVELO_WITH(HistoryEntry, FileSize, fileSize)
    ZARVELO_WITH(HistoryEntry, Timestamp, timestamp)
    ZARVELO_WITH(HistoryEntry, Fingerprint, fingerprint)
    ZARVELO_WITH(HistoryEntry, Alias, alias)
    ZARVELO_WITH(HistoryEntry, Unread, unread)
};

// The stored form: compact JSON text of `toMap`.
QString encodeHistoryEntry(const HistoryEntry &entry);

// Reads one stored text; fails with RecordDecodeError when it is no JSON object or
// misses a required key.
HistoryEntry decodeHistoryEntry(const QString &text);

} // namespace zarvelo::core

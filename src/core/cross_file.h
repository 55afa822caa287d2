/*
 * Describes one item to send as a plain value that can be copied and compared. Name, kind and size
 * are plain members, while content, location and origin are optional and independent of each
 * other. The field table pairs each member with its name, so a new member has to be added there as
 * well as to the struct.
 */
#pragma once

#include "core/record.h"

namespace zarvelo::core {

// An item picked, dropped or shared for sending. Its text form ends after the size of
// the held content: neither the content nor the item's origin is printed.
struct CrossFile
{
    static constexpr const char *typeName = "CrossFile";

    QString name{};
    FileType fileType = FileType::other;
    qint64 size = 0;
    std::optional<QByteArray> thumbnail{};
    // Nothing here ties path and bytes together: either, both or neither may be set, so a reader
    // has to check before using one.
    std::optional<QString> path{};
    std::optional<QByteArray> bytes{};
    std::optional<QDateTime> timestamp{};
    std::optional<QString> fingerprint{};
    std::optional<QString> alias{};

    static auto fields()
    {
        return std::make_tuple(field("name", &CrossFile::name),
                               field("fileType", &CrossFile::fileType),
                               field("size", &CrossFile::size),
                               field("thumbnail", &CrossFile::thumbnail),
                               field("path", &CrossFile::path), field("bytes", &CrossFile::bytes),
                               field("timestamp", &CrossFile::timestamp),
                               field("fingerprint", &CrossFile::fingerprint),
                               field("alias", &CrossFile::alias));
    }

    // Compares the held bytes and thumbnail too, so the same file with and without its content
    // loaded counts as two different items.
    bool operator==(const CrossFile &) const = default;
    QString toText() const;

    ZARVELO_WITH(CrossFile, Name, name)
    ZARVELO_WITH(CrossFile, FileType, fileType)
    ZARVELO_WITH(CrossFile, Size, size)
    ZARVELO_WITH(CrossFile, Thumbnail, thumbnail)
    ZARVELO_WITH(CrossFile, Path, path)
    ZARVELO_WITH(CrossFile, Bytes, bytes)
    ZARVELO_WITH(CrossFile, Timestamp, timestamp)
    ZARVELO_WITH(CrossFile, Fingerprint, fingerprint)
    ZARVELO_WITH(CrossFile, Alias, alias)
};

} // namespace zarvelo::core

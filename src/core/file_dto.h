#pragma once

#include "core/record.h"

namespace zarvelo::core {

// One offered file, inside the pre-upload request and the session records. Its JSON
// form is its own: "fileType" travels as a MIME type and empty keys are left out.
struct FileDto
{
    static constexpr const char *typeName = "FileDto";

    QString id{};
    QString fileName{};
    qint64 size = 0;
    FileType fileType = FileType::other;
    std::optional<QString> hash{};
    std::optional<QString> preview{};
    std::optional<qint64> timestamp{};
    std::optional<QString> fingerprint{};
    std::optional<QString> alias{};

    static auto fields()
    {
        return std::make_tuple(field("id", &FileDto::id), field("fileName", &FileDto::fileName),
                               field("size", &FileDto::size), field("fileType", &FileDto::fileType),
                               field("hash", &FileDto::hash), field("preview", &FileDto::preview),
                               field("timestamp", &FileDto::timestamp),
                               field("fingerprint", &FileDto::fingerprint),
                               field("alias", &FileDto::alias));
    }

    // Timestamp, fingerprint and alias travel with the item but do not make it a
    // different file.
    bool operator==(const FileDto &other) const
    {
        return id == other.id && fileName == other.fileName && size == other.size
               && fileType == other.fileType && hash == other.hash && preview == other.preview;
    }
    std::size_t hashValue() const;

    Json toMap() const;
    static FileDto fromMap(const Json &object);
};

// The MIME type of the file by its name's extension, "application/octet-stream"
// when the extension is unknown.
QString mimeTypeOf(const FileDto &file);
QString mimeTypeOfName(const QString &fileName);

// The kind of file a MIME type names; a text without "/" is read as a kind's name.
FileType fileTypeOfMime(const QString &mimeOrName);

// The kind of file by its name alone (the MIME type of its extension).
FileType fileTypeOfName(const QString &fileName);

} // namespace zarvelo::core

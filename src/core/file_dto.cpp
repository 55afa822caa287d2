/*
 * Maps file names to MIME types and MIME types to coarse file kinds, and uses both to give an
 * offered file its JSON form. Writing starts from the name, whose extension picks the MIME type
 * sent as "fileType". Reading goes the other way and reduces the received MIME type to a kind, so
 * the exact type is not kept. For example, photo.png is written as image/png and read back as the
 * image kind. The extension table is shared by all lookups and constant once built.
 */
#include "core/file_dto.h"

#include <QHash>

namespace zarvelo::core {
namespace {

// Extensions of the usual pictures, videos, sound, documents, archives and packages.
const QHash<QString, QString> &mimeTable()
{
    // Built on the first call and shared after that; C++ makes the initialisation of a
    // function-local static thread-safe. Keys must be lower case and carry no dot, because
    // mimeTypeOfName looks extensions up in that form.
    static const QHash<QString, QString> table = {
        {QStringLiteral("apk"), QStringLiteral("application/vnd.android.package-archive")},
        {QStringLiteral("aac"), QStringLiteral("audio/aac")},
        {QStringLiteral("abw"), QStringLiteral("application/x-abiword")},
        {QStringLiteral("aif"), QStringLiteral("audio/x-aiff")},
        {QStringLiteral("aiff"), QStringLiteral("audio/x-aiff")},
        {QStringLiteral("amr"), QStringLiteral("audio/amr")},
        {QStringLiteral("avi"), QStringLiteral("video/x-msvideo")},
        {QStringLiteral("avif"), QStringLiteral("image/avif")},
        {QStringLiteral("azw"), QStringLiteral("application/vnd.amazon.ebook")},
        {QStringLiteral("bin"), QStringLiteral("application/octet-stream")},
        {QStringLiteral("bmp"), QStringLiteral("image/bmp")},
        {QStringLiteral("bz"), QStringLiteral("application/x-bzip")},
        {QStringLiteral("bz2"), QStringLiteral("application/x-bzip2")},
        {QStringLiteral("c"), QStringLiteral("text/x-c")},
        {QStringLiteral("cpp"), QStringLiteral("text/x-c")},
        {QStringLiteral("csh"), QStringLiteral("application/x-csh")},
        {QStringLiteral("css"), QStringLiteral("text/css")},
        {QStringLiteral("csv"), QStringLiteral("text/csv")},
        {QStringLiteral("deb"), QStringLiteral("application/vnd.debian.binary-package")},
        {QStringLiteral("doc"), QStringLiteral("application/msword")},
        {QStringLiteral("docx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("eot"), QStringLiteral("application/vnd.ms-fontobject")},
        {QStringLiteral("epub"), QStringLiteral("application/epub+zip")},
        {QStringLiteral("flac"), QStringLiteral("audio/flac")},
        {QStringLiteral("flv"), QStringLiteral("video/x-flv")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("gz"), QStringLiteral("application/gzip")},
        {QStringLiteral("h"), QStringLiteral("text/x-c")},
        {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("heif"), QStringLiteral("image/heif")},
        {QStringLiteral("htm"), QStringLiteral("text/html")},
        {QStringLiteral("html"), QStringLiteral("text/html")},
        {QStringLiteral("ico"), QStringLiteral("image/vnd.microsoft.icon")},
        {QStringLiteral("ics"), QStringLiteral("text/calendar")},
        {QStringLiteral("jar"), QStringLiteral("application/java-archive")},
        {QStringLiteral("java"), QStringLiteral("text/x-java-source")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("js"), QStringLiteral("text/javascript")},
        {QStringLiteral("json"), QStringLiteral("application/json")},
        {QStringLiteral("jsonld"), QStringLiteral("application/ld+json")},
        {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},
        {QStringLiteral("m4v"), QStringLiteral("video/x-m4v")},
        {QStringLiteral("md"), QStringLiteral("text/markdown")},
        {QStringLiteral("mid"), QStringLiteral("audio/midi")},
        {QStringLiteral("midi"), QStringLiteral("audio/midi")},
        {QStringLiteral("mjs"), QStringLiteral("text/javascript")},
        {QStringLiteral("mkv"), QStringLiteral("video/x-matroska")},
        {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("mpeg"), QStringLiteral("video/mpeg")},
        {QStringLiteral("mpg"), QStringLiteral("video/mpeg")},
        {QStringLiteral("odp"), QStringLiteral("application/vnd.oasis.opendocument.presentation")},
        {QStringLiteral("ods"), QStringLiteral("application/vnd.oasis.opendocument.spreadsheet")},
        {QStringLiteral("odt"), QStringLiteral("application/vnd.oasis.opendocument.text")},
        {QStringLiteral("oga"), QStringLiteral("audio/ogg")},
        {QStringLiteral("ogg"), QStringLiteral("audio/ogg")},
        {QStringLiteral("ogv"), QStringLiteral("video/ogg")},
        {QStringLiteral("opus"), QStringLiteral("audio/opus")},
        {QStringLiteral("otf"), QStringLiteral("font/otf")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("ppt"), QStringLiteral("application/vnd.ms-powerpoint")},
        {QStringLiteral("pptx"),
         QStringLiteral(
             "application/vnd.openxmlformats-officedocument.presentationml.presentation")},
        {QStringLiteral("py"), QStringLiteral("text/x-python")},
        {QStringLiteral("rar"), QStringLiteral("application/vnd.rar")},
        {QStringLiteral("rtf"), QStringLiteral("application/rtf")},
        {QStringLiteral("sh"), QStringLiteral("application/x-sh")},
        {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
        {QStringLiteral("tar"), QStringLiteral("application/x-tar")},
        {QStringLiteral("tif"), QStringLiteral("image/tiff")},
        {QStringLiteral("tiff"), QStringLiteral("image/tiff")},
        {QStringLiteral("ts"), QStringLiteral("video/mp2t")},
        {QStringLiteral("ttf"), QStringLiteral("font/ttf")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("log"), QStringLiteral("text/plain")},
        {QStringLiteral("wav"), QStringLiteral("audio/wav")},
        {QStringLiteral("weba"), QStringLiteral("audio/webm")},
        {QStringLiteral("webm"), QStringLiteral("video/webm")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("wma"), QStringLiteral("audio/x-ms-wma")},
        {QStringLiteral("wmv"), QStringLiteral("video/x-ms-wmv")},
        {QStringLiteral("woff"), QStringLiteral("font/woff")},
        {QStringLiteral("woff2"), QStringLiteral("font/woff2")},
        {QStringLiteral("xhtml"), QStringLiteral("application/xhtml+xml")},
        {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
        {QStringLiteral("xlsx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("xml"), QStringLiteral("application/xml")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
        {QStringLiteral("3gp"), QStringLiteral("video/3gpp")},
        {QStringLiteral("3g2"), QStringLiteral("video/3gpp2")},
        {QStringLiteral("7z"), QStringLiteral("application/x-7z-compressed")},
    };
    return table;
}

// Writes an optional field when it holds a value, so an absent one leaves no key rather than a
// null. A value that is set but empty, such as an empty text, still gets its key.
template <typename T>
void putIfPresent(Json &out, const char *key, const std::optional<T> &value)
{
    if (value)
        out[key] = ValueCodec<T>::toJson(*value);
}

} // namespace

// The text after the last dot decides: backup.tar.gz is looked up as gz and gives
// application/gzip, and PHOTO.JPG is lowered to jpg and gives image/jpeg. The file's content is
// not looked at.
QString mimeTypeOfName(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A leading dot counts, so .txt is looked up as txt. With no dot, or nothing after the last
    // one, the whole name is the key and keeps its case: a file called zip gives application/zip,
    // while README matches no entry and gets the fallback type.
    const QString key = (dot >= 0 && dot + 1 < fileName.size()) ? fileName.mid(dot + 1).toLower()
                                                                 : fileName;
    return mimeTable().value(key, QStringLiteral("application/octet-stream"));
}

QString mimeTypeOf(const FileDto &file)
{
    return mimeTypeOfName(file.fileName);
}

// Comparisons are case-sensitive. A text type with a parameter, such as "text/plain;
// charset=utf-8", is still text because its prefix decides, but application/pdf is compared whole,
// so a parameter after it leads to other.
FileType fileTypeOfMime(const QString &mimeOrName)
{
    const qsizetype slash = mimeOrName.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return fileTypeFromName(mimeOrName);
    if (mimeOrName.startsWith(QLatin1String("image/")))
        return FileType::image;
    if (mimeOrName.startsWith(QLatin1String("video/")))
        return FileType::video;
    // The part before the first slash is compared, so audio/mpeg gives audio.
    if (mimeOrName.left(slash) == QLatin1String("audio"))
        return FileType::audio;
    // The pdf and apk kinds share the application/ prefix with many unrelated types, so they need
    // exact matches. The remaining application types, such as application/zip, end as other.
    if (mimeOrName == QLatin1String("application/pdf"))
        return FileType::pdf;
    if (mimeOrName.startsWith(QLatin1String("text/")))
        return FileType::text;
    if (mimeOrName == QLatin1String("application/vnd.android.package-archive"))
        return FileType::apk;
    return FileType::other;
}

// Works in two steps: song.mp3 gives audio/mpeg and then audio. The table decides, not what a
// reader might expect: notes.json is application/json and so other, not text, and clip.ts is
// video/mp2t and so video.
FileType fileTypeOfName(const QString &fileName)
{
    return fileTypeOfMime(mimeTypeOfName(fileName));
}

// Must not include a field that operator== ignores, or two equal files could get different hashes
// and a hash container would treat them as distinct. That is why timestamp, fingerprint and alias
// are absent. A field added to the comparison belongs here too, to keep differing files apart.
std::size_t FileDto::hashValue() const
{
    // The seed is a fixed 0, so this first step does not depend on Qt's per-process hash seed.
    std::size_t seed = qHash(QLatin1String(typeName), 0);
    seed = record_detail::combineHash(seed, ValueCodec<QString>::hash(id));
    seed = record_detail::combineHash(seed, ValueCodec<QString>::hash(fileName));
    seed = record_detail::combineHash(seed, ValueCodec<qint64>::hash(size));
    seed = record_detail::combineHash(seed, ValueCodec<FileType>::hash(fileType));
    seed = record_detail::combineHash(seed, ValueCodec<std::optional<QString>>::hash(hash));
    seed = record_detail::combineHash(seed, ValueCodec<std::optional<QString>>::hash(preview));
    return seed;
}

// Neither this method nor fromMap walks fields(), so a new field must be added by hand in both,
// under the same key.
Json FileDto::toMap() const
{
    Json out = Json::object();
    out["id"] = ValueCodec<QString>::toJson(id);
    out["fileName"] = ValueCodec<QString>::toJson(fileName);
    out["size"] = size;
    // Derived from the file name; the fileType member is not consulted. A file named a.pdf whose
    // member says image is still written as application/pdf.
    out["fileType"] = record_detail::toUtf8(mimeTypeOf(*this));
    putIfPresent(out, "hash", hash);
    putIfPresent(out, "preview", preview);
    putIfPresent(out, "timestamp", timestamp);
    putIfPresent(out, "fingerprint", fingerprint);
    putIfPresent(out, "alias", alias);
    return out;
}

// Fails with RecordDecodeError when "fileType" is missing, null or not a text. That key is checked
// first, so its error is the one reported when other keys are bad as well.
FileDto FileDto::fromMap(const Json &object)
{
    requireObject<FileDto>(object);
    FileDto file;
    // find is needed because indexing a const JSON object with a missing key is undefined
    // behaviour.
    auto kind = object.find("fileType");
    if (kind == object.end() || kind->is_null())
        throw RecordDecodeError(typeName, "fileType", "the key is missing or null");
    // Must come before get_ref, which would throw the JSON library's own type error instead of a
    // RecordDecodeError.
    if (!kind->is_string())
        throw RecordDecodeError(typeName, "fileType", "the value is not a text");
    // An unrecognised MIME type is no error; it becomes other. A bare kind name without a slash is
    // accepted as well.
    file.fileType = fileTypeOfMime(record_detail::fromUtf8(kind->get_ref<const std::string &>()));
    readField(file, field("id", &FileDto::id), object);
    readField(file, field("fileName", &FileDto::fileName), object);
    readField(file, field("size", &FileDto::size), object);
    readField(file, field("hash", &FileDto::hash), object);
    readField(file, field("preview", &FileDto::preview), object);
    readField(file, field("timestamp", &FileDto::timestamp), object);
    readField(file, field("fingerprint", &FileDto::fingerprint), object);
    readField(file, field("alias", &FileDto::alias), object);
    return file;
}

} // namespace zarvelo::core

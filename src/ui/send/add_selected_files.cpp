/*
 * Turns paths into the file records that the send selection holds, and offers path helpers for
 * saving and display. Each path is checked on disk and gets its type from its extension alone,
 * without a look at the content. The batch form does this on a worker thread and hands back a list
 * that addSelectedFiles can take.
 */
#include "ui/send/add_selected_files.h"

#include "core/small_utils.h"
#include "protocol/receive/received_names.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <stdexcept>

namespace zarvelo::ui {

// The part after the last dot in lower case: "archive.tar.GZ" gives "gz", and a name without a dot
// or with a trailing one gives an empty text.
QString extensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

core::FileType fileTypeForName(const QString &name)
{
    const QString extension = extensionOf(name);
    // The entries must be lower case to match extensionOf. The static sets are built once, and C++
    // makes that initialization thread-safe, which matters as worker threads come here too.
    static const QSet<QString> images{"bmp", "jpg", "jpeg", "heic", "png",
                                      "gif", "webp", "tif", "tiff"};
    static const QSet<QString> videos{"mp4", "mov"};
    static const QSet<QString> audio{"mp3", "wav", "m4a", "ogg", "wma", "aac", "flac"};
    if (images.contains(extension))
        return core::FileType::image;
    if (videos.contains(extension))
        return core::FileType::video;
    if (audio.contains(extension))
        return core::FileType::audio;
    if (extension == QLatin1String("pdf"))
        return core::FileType::pdf;
    if (extension == QLatin1String("txt"))
        return core::FileType::text;
    if (extension == QLatin1String("apk"))
        return core::FileType::apk;
    return core::FileType::other;
}

core::CrossFile pathToCrossFile(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows symbolic links, so a broken link is refused like a missing file.
    if (!info.exists() || info.isDir())
        throw std::runtime_error("File not found: " + path.toStdString());
    core::CrossFile file;
    file.name = core::fileNameOf(path);
    file.fileType = fileTypeForName(file.name);
    file.size = info.size();
    file.path = path;
    return file;
}

int addSelectedFiles(protocol::SelectedFilesNotifier &selection,
                     const QList<core::CrossFile> &files)
{
    return selection.addDistinctFiles(files);
}

QCoro::Task<QList<core::CrossFile>> pathsToCrossFiles(QStringList paths)
{
    // Carries an exception across the thread as plain data, so the awaiting side rethrows it with
    // its own type. Left to escape the worker, a std::runtime_error would arrive wrapped in Qt's
    // own exception class.
    struct Converted
    {
        QList<core::CrossFile> files;
        std::exception_ptr failure;
    };
    // Named, not a temporary inside the await: GCC 12 frees such temporaries twice.
    QFuture<Converted> work = QtConcurrent::run([paths] {
        Converted result;
        try {
            for (const QString &path : paths)
                result.files.append(pathToCrossFile(path));
        } catch (...) {
            result.failure = std::current_exception();
        }
        return result;
    });
    Converted converted = co_await work;
    // One bad path fails the whole batch: the files converted before it are dropped.
    if (converted.failure)
        std::rethrow_exception(converted.failure);
    co_return converted.files;
}

QString freePathInFolder(const QString &folder, const QString &name)
{
    // One search for free names in the whole program: the receiver's, which also makes
    // the folder and never takes a folder's name.
    return protocol::findFreeFileName(name, false, QDir::toNativeSeparators(folder), {});
}

namespace {

bool looksPrivateOrTemporary(const QString &path)
{
    static const QSet<QString> privateSegments{"cache", "caches", "tmp", "temp", "temporary",
                                               "file_picker", "image_picker"};
    QString normalized = path;
    normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Whole segments are compared with the set, so "Cache" matches but "my_cache" doesn't. Hidden
    // names and package-like ones such as "com.example.app" count as well.
    for (const QString &segment : normalized.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString lower = segment.toLower();
        if (privateSegments.contains(lower) || segment.startsWith(QLatin1Char('.'))
            || lower.startsWith(QLatin1String("com.")) || lower.startsWith(QLatin1String("org."))
            || lower.startsWith(QLatin1String("net.")))
            return true;
    }
    const QString lower = normalized.toLower();
    // These markers span several segments, so they are searched in the whole path. The leading
    // slash keeps "/mydata/data/" from matching "/data/data/".
    for (const char *part : {"/data/user/", "/data/data/", "/android/data/",
                             "/containers/data/application/", "/containers/shared/appgroup/"}) {
        if (lower.contains(QLatin1String(part)))
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> folderLabelOf(const std::optional<QString> &path, bool phone)
{
    if (!path || path->isEmpty())
        return std::nullopt;
    // "/home/user/Photos/a.jpg" has the parent "/home/user/Photos" and so the label "Photos". A
    // bare "a.jpg" has the parent ".", and "/a.jpg" has the root, whose name is empty; neither
    // gets a label.
    const QString parent = QFileInfo(*path).path();
    const QString folder = QFileInfo(parent).fileName();
    if (folder.isEmpty() || folder == QLatin1String(".") || folder == QLatin1String("/"))
        return std::nullopt;
    // Only phones hide such places: "/tmp/a.jpg" is labelled "tmp" elsewhere.
    if (phone && looksPrivateOrTemporary(*path))
        return std::nullopt;
    return folder;
}

} // namespace zarvelo::ui

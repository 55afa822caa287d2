#include "ui/send/add_selected_files.h"

#include "core/small_utils.h"
#include "protocol/receive/received_names.h"
#include "protocol/send/selected_files.h"

#include <QFileInfo>
#include <QSet>

#include <stdexcept>

namespace zarvelo::ui {

core::FileType fileTypeForName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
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
    if (!info.exists() || info.isDir())
        throw std::runtime_error("File not found: " + path.toStdString());
    core::CrossFile file;
    file.name = core::fileNameOf(path);
    file.fileType = fileTypeForName(file.name);
    file.size = info.size();
    file.path = path;
    return file;
}

void addSelectedFiles(protocol::SelectedFilesNotifier &selection,
                      const QList<core::CrossFile> &files)
{
    const QList<core::CrossFile> &current = selection.state();
    QSet<QString> names;
    QSet<QString> paths;
    for (const core::CrossFile &file : current) {
        names.insert(file.name);
        paths.insert(file.path.value_or(QString()));
    }
    QList<core::CrossFile> added;
    for (core::CrossFile file : files) {
        // Only the files selected before are compared by path; names are kept unique.
        if (paths.contains(file.path.value_or(QString())))
            continue;
        QString name = file.name;
        for (int k = 2; names.contains(name); ++k)
            name = protocol::numberedFileName(file.name, k);
        file.name = name;
        names.insert(name);
        added.append(std::move(file));
    }
    if (!added.isEmpty())
        selection.addSelectedFiles(added);
}

} // namespace zarvelo::ui

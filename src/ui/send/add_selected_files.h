#pragma once

#include "core/cross_file.h"
#include "core/enums.h"
#include "protocol/send/selected_files.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace zarvelo::ui {

// The text after the last "." in lower case; empty without a ".".
QString extensionOf(const QString &name);

// The file type the send selection shows for a name, by its extension.
core::FileType fileTypeForName(const QString &name);

// A dropped, picked or shared path as a file to send; its size is read from the disk, so
// a file that is gone throws (and the whole add is refused, leaving the selection as it
// was).
core::CrossFile pathToCrossFile(const QString &path);

// Adds files to the send selection in one step (see addDistinctFiles); returns how many
// were added.
int addSelectedFiles(protocol::SelectedFilesNotifier &selection,
                     const QList<core::CrossFile> &files);

// The add action of every source: converts the items one after the other, then adds them
// in one step against the selection as it is at that moment. A converter that fails ends
// the action with its failure and nothing of the batch is added.
template <typename Item>
QCoro::Task<int> addSelectedFilesAction(
    std::shared_ptr<protocol::SelectedFilesNotifier> selection, QList<Item> items,
    std::function<QCoro::Task<core::CrossFile>(Item)> converter)
{
    QList<core::CrossFile> files;
    for (Item &item : items)
        files.append(co_await converter(std::move(item)));
    co_return addSelectedFiles(*selection, files);
}

// Paths as files to send, read off the loop (a picked folder's worth of sizes must not
// freeze the window); throws the first failure.
QCoro::Task<QList<core::CrossFile>> pathsToCrossFiles(QStringList paths);

// The first free path for `name` in `folder` ("photo.jpg", then "photo-2.jpg", ...),
// making the folder when it is missing. Throws FileSystemError "Could not find an
// available file name after 10000 attempts" when none of the candidates is free.
QString freePathInFolder(const QString &folder, const QString &name);

// The name of the folder a file is in, for the selection's list ("Downloads"); none when
// there is none to show. Phones also hide private and temporary folders.
std::optional<QString> folderLabelOf(const std::optional<QString> &path, bool phone = false);

} // namespace zarvelo::ui

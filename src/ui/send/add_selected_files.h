#pragma once

#include "core/cross_file.h"
#include "core/enums.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace zarvelo::protocol {
class SelectedFilesNotifier;
}

namespace zarvelo::ui {

// The file type the send selection shows for a name, by its extension.
core::FileType fileTypeForName(const QString &name);

// A dropped or shared path as a file to send; its size is read from the disk, so a file
// that is gone throws (and the whole add is refused, leaving the selection as it was).
core::CrossFile pathToCrossFile(const QString &path);

// Adds files to the send selection: a file whose path is already selected is skipped, and
// a name that is taken gets the first free number ("a-2.txt"). The selection is replaced
// once, with the old files first.
void addSelectedFiles(protocol::SelectedFilesNotifier &selection,
                      const QList<core::CrossFile> &files);

} // namespace zarvelo::ui

#pragma once

#include "core/cross_file.h"
#include "core/notifier.h"
#include "core/state_container.h"

#include <QList>

namespace zarvelo::protocol {

// The send selection: what the next send offers. Every action replaces the list.
class SelectedFilesNotifier final : public core::Notifier<QList<core::CrossFile>>
{
public:
    void addSelectedFiles(const QList<core::CrossFile> &files);
    // Adds in one step against the selection as it is now, so adds that were converting
    // at the same time never lose each other's files: a file whose path is already
    // selected is skipped, and a taken name gets the first free number ("a-2.txt").
    // Returns how many files were added.
    int addDistinctFiles(const QList<core::CrossFile> &files);
    void setSelectedFiles(QList<core::CrossFile> files);
    void clearSelectedFiles();
    void removeSelectedFileAt(qsizetype index);
};

extern const core::Provider<SelectedFilesNotifier> selectedFilesProvider;

} // namespace zarvelo::protocol

/*
 * Holds the list of files picked for sending and replaces it as a whole on each change, so
 * listeners get a complete new list. Plain adding appends as is, while addDistinctFiles filters by
 * path and renames clashes.
 */
#include "protocol/send/selected_files.h"

#include "protocol/receive/received_names.h"

#include <QSet>

namespace zarvelo::protocol {

const core::Provider<SelectedFilesNotifier> selectedFilesProvider{
    "selectedFilesProvider",
    [](core::StateContainer &) { return std::make_shared<SelectedFilesNotifier>(); }};

void SelectedFilesNotifier::addSelectedFiles(const QList<core::CrossFile> &files)
{
    setState(state() + files);
}

int SelectedFilesNotifier::addDistinctFiles(const QList<core::CrossFile> &files)
{
    QSet<QString> names;
    QSet<QString> paths;
    for (const core::CrossFile &file : state()) {
        names.insert(file.name);
        paths.insert(file.path.value_or(QString()));
    }
    QList<core::CrossFile> added;
    for (core::CrossFile file : files) {
        // Only the files selected before are compared by path; names are kept unique.
        if (paths.contains(file.path.value_or(QString())))
            continue;
        QString name = file.name;
        // Numbers are tried on the original name: with "a.txt" and "a-2.txt" taken, "a.txt"
        // becomes "a-3.txt".
        for (int k = 2; names.contains(name); ++k)
            name = numberedFileName(file.name, k);
        file.name = name;
        // Recorded at once so that two files of the same batch cannot share a name either.
        names.insert(name);
        added.append(std::move(file));
    }
    // When everything was skipped, the state is not set again.
    if (!added.isEmpty())
        setState(state() + added);
    return int(added.size());
}

void SelectedFilesNotifier::setSelectedFiles(QList<core::CrossFile> files)
{
    setState(std::move(files));
}

void SelectedFilesNotifier::clearSelectedFiles()
{
    setState({});
}

void SelectedFilesNotifier::removeSelectedFileAt(qsizetype index)
{
    if (index < 0 || index >= state().size())
        return;
    auto copy = state();
    copy.removeAt(index);
    setState(std::move(copy));
}

} // namespace zarvelo::protocol

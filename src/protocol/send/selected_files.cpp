#include "protocol/send/selected_files.h"

namespace zarvelo::protocol {

const core::Provider<SelectedFilesNotifier> selectedFilesProvider{
    "selectedFilesProvider",
    [](core::StateContainer &) { return std::make_shared<SelectedFilesNotifier>(); }};

void SelectedFilesNotifier::addSelectedFiles(const QList<core::CrossFile> &files)
{
    setState(state() + files);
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

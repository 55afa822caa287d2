/*
 * Presents a list of files to item views as rows of texts and types, with a cap on how many rows
 * exist. Row numbers index straight into m_files, since the cap only cuts off the end. A new list
 * replaces the old one by a model reset, while a new limit inserts or removes rows at the tail.
 */
#include "ui/send/selected_files_model.h"

#include "core/enums.h"
#include "core/small_utils.h"
#include "ui/send/add_selected_files.h"

#include <algorithm>

namespace zarvelo::ui {

QString selectedFileSubtitle(const core::CrossFile &file)
{
    const QString size = core::formatFileSize(file.size);
    const auto folder = folderLabelOf(file.path);
    if (!folder || folder->isEmpty())
        return size;
    return size + QStringLiteral(" • ") + *folder;
}

int SelectedFilesModel::rowsFor(int limit) const
{
    // With 12 files, a limit of 5 gives 5 rows, while 20 and -1 both give 12.
    const int all = int(m_files.size());
    return limit < 0 ? all : std::min(all, limit);
}

int SelectedFilesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rowsFor(m_limit);
}

void SelectedFilesModel::setLimit(int limit)
{
    if (limit == m_limit)
        return;
    // Both counts are worked out while m_limit is still the old one, because rowCount() must not
    // change before the begin call. Going from limit 5 to 10 with 8 files inserts rows 5 to 7.
    const int before = rowsFor(m_limit);
    const int after = rowsFor(limit);
    // Rows come and go at the end only, so "+n more" adds the next tiles and keeps the
    // ones built.
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        m_limit = limit;
        endInsertRows();
    } else if (after < before) {
        beginRemoveRows({}, after, before - 1);
        m_limit = limit;
        endRemoveRows();
    } else {
        m_limit = limit;
    }
    emit limitChanged();
}

QVariant SelectedFilesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const core::CrossFile &file = m_files[index.row()];
    switch (role) {
    case NameRole:
        return file.name;
    case PathRole:
        return file.path.value_or(QString());
    case FileTypeRole:
        return int(file.fileType);
    case SizeTextRole:
        return core::formatFileSize(file.size);
    case SubtitleRole:
        return selectedFileSubtitle(file);
    case FileTypeNameRole:
        return core::enumName(file.fileType);
    default:
        return {};
    }
}

QHash<int, QByteArray> SelectedFilesModel::roleNames() const
{
    return {{NameRole, "name"},
            {PathRole, "path"},
            {FileTypeRole, "fileType"},
            {SizeTextRole, "sizeText"},
            {SubtitleRole, "subtitle"},
            {FileTypeNameRole, "fileTypeName"}};
}

void SelectedFilesModel::setFiles(QList<core::CrossFile> files)
{
    // The view model passes its list on every refresh; resetting for an equal one would make the
    // views rebuild their tiles for nothing.
    if (files == m_files)
        return;
    const bool countChanges = files.size() != m_files.size();
    beginResetModel();
    m_files = std::move(files);
    endResetModel();
    if (countChanges)
        emit countChanged();
}

} // namespace zarvelo::ui

/*
 * Presents the visible history entries to QML as a list, keeping view state such as scroll
 * position and delegates through updates. apply() takes a new list with the context that subtitles
 * and paths depend on, and turns the difference into row removals, insertions and data changes,
 * with a full reset as the last resort. Selection arrives separately through setSelected() and is
 * stored by id, so it does not shift when rows move. data() computes the texts and paths on demand
 * from the entry and the context.
 */
#include "ui/inbox/inbox_entry_model.h"

#include "core/enums.h"
#include "core/small_utils.h"

#include <QUrl>

namespace zarvelo::ui {

namespace {

// Compares ids only: entries that differ in content but stand in the same places count as the same
// order.
bool sameOrder(const std::vector<core::HistoryEntry> &a, const std::vector<core::HistoryEntry> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id)
            return false;
    return true;
}

} // namespace

InboxEntryModel::InboxEntryModel(QObject *parent)
    : QAbstractListModel(parent)
{}

int InboxEntryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant InboxEntryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const auto &entry = m_rows[std::size_t(index.row())];
    switch (role) {
    case IdRole:
        return entry.id;
    case FileNameRole:
        return entry.fileName;
    case SubtitleRole: {
        // The lookup uses the lower-case fingerprint, so the keys of senderNames must be lower
        // case too.
        const QString key = entry.fingerprint ? entry.fingerprint->toLower() : QString();
        const auto found = m_context.senderNames.constFind(key);
        const std::optional<QString> name =
            found == m_context.senderNames.constEnd() ? std::nullopt : std::optional(*found);
        return entrySubtitle(entry, name, m_context.allSenders, m_context.languageTag);
    }
    case SizeTextRole:
        return core::formatFileSize(entry.fileSize);
    case FileTypeRole:
        return core::enumName(entry.fileType);
    case FilePathRole: {
        const auto path = receivedFilePath(m_context.receiveFolder, entry.fileName);
        return path ? QVariant(*path) : QVariant();
    }
    case FileUrlRole: {
        const auto path = receivedFilePath(m_context.receiveFolder, entry.fileName);
        return path ? QUrl::fromLocalFile(*path) : QUrl();
    }
    case UnreadRole:
        return entry.unread;
    case SelectedRole:
        return m_selected.contains(entry.id);
    }
    return {};
}

QHash<int, QByteArray> InboxEntryModel::roleNames() const
{
    return {{IdRole, "entryId"},         {FileNameRole, "fileName"}, {SubtitleRole, "subtitle"},
            {SizeTextRole, "sizeText"},  {FileTypeRole, "fileType"}, {FileUrlRole, "fileUrl"},
            {UnreadRole, "unread"},      {SelectedRole, "selected"}, {FilePathRole, "filePath"}};
}

void InboxEntryModel::apply(std::vector<core::HistoryEntry> rows, Context context)
{
    // Compared before the move below overwrites the old context.
    const bool contextChanged = !(context == m_context);
    m_context = std::move(context);

    // The history only ever gains entries at the top and loses them anywhere, so the
    // rows that stay keep their order: remove the gone ones, insert the new ones.
    QSet<QString> next;
    next.reserve(int(rows.size()));
    for (const auto &entry : rows)
        next.insert(entry.id);
    // Going from the bottom up keeps the indexes of unvisited rows valid. Neighbouring gone rows
    // leave as one block: from A B C D to X A D, row 2 and first 1 remove B and C in one step.
    for (int row = int(m_rows.size()) - 1; row >= 0;) {
        if (next.contains(m_rows[std::size_t(row)].id)) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !next.contains(m_rows[std::size_t(first - 1)].id))
            --first;
        beginRemoveRows({}, first, row);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + row + 1);
        endRemoveRows();
        row = first - 1;
    }

    QSet<QString> kept;
    kept.reserve(int(m_rows.size()));
    for (const auto &entry : m_rows)
        kept.insert(entry.id);
    std::size_t position = 0;
    // Continuing that example, X is new and goes in at position 0, then A and D are stepped over.
    // The new entries are copied, not moved, because rows is compared again below.
    for (std::size_t i = 0; i < rows.size();) {
        if (kept.contains(rows[i].id)) {
            ++i;
            ++position;
            continue;
        }
        std::size_t end = i;
        while (end < rows.size() && !kept.contains(rows[end].id))
            ++end;
        beginInsertRows({}, int(position), int(position + (end - i) - 1));
        m_rows.insert(m_rows.begin() + std::ptrdiff_t(position), rows.begin() + std::ptrdiff_t(i),
                      rows.begin() + std::ptrdiff_t(end));
        endInsertRows();
        position += end - i;
        i = end;
    }

    // Kept rows that changed places, such as A B becoming B A, cause no removal or insertion
    // above, so they are caught here. The reset makes views read everything again, which covers a
    // changed context too.
    if (!sameOrder(m_rows, rows)) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    // Context feeds the subtitles and paths of all rows, so the whole range is announced even
    // where the entries are equal. An empty list has no valid last index and emits nothing.
    if (contextChanged) {
        m_rows = std::move(rows);
        if (!m_rows.empty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1));
        return;
    }
    // Both lists now have the same ids at the same indexes, so comparing by position finds the
    // entries whose content changed, such as one just marked as read.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (m_rows[i] == rows[i])
            continue;
        m_rows[i] = std::move(rows[i]);
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

void InboxEntryModel::setSelected(const QStringList &ids)
{
    QSet<QString> next(ids.begin(), ids.end());
    if (next == m_selected)
        return;
    const QSet<QString> before = std::exchange(m_selected, std::move(next));
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const QString &id = m_rows[i].id;
        // Only rows whose state flipped are announced, and only for the selected role: going from
        // {A, B} to {B, C} touches A and C but not B.
        if (before.contains(id) != m_selected.contains(id))
            emit dataChanged(index(int(i)), index(int(i)), {SelectedRole});
    }
}

} // namespace zarvelo::ui

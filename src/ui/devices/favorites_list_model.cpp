/*
 * Shows the favourites as list rows and takes in two kinds of change: a new list from the store
 * and a row moved by a drag. A stored list with the same ids in the same order only refreshes the
 * rows that differ, and any other list resets the model. After a drag the rows already stand in
 * their new order, so a stored list that agrees with it causes no reset.
 */
#include "ui/devices/favorites_list_model.h"

#include "ui/devices/device_rules.h"

#include <algorithm>

namespace zarvelo::ui {

FavoritesListModel::FavoritesListModel(QObject *parent)
    : QAbstractListModel(parent)
{}

int FavoritesListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is itself a row, and rows in a flat list have no children.
    return parent.isValid() ? 0 : count();
}

QVariant FavoritesListModel::data(const QModelIndex &index, int role) const
{
    const core::FavoriteDevice *favorite = at(index.row());
    if (!favorite)
        return {};
    switch (role) {
    case IdRole:
        return favorite->id;
    case NameRole:
        return favoriteDisplayName(*favorite);
    case DeviceTypeRole:
        return int(favorite->deviceType);
    default:
        return {};
    }
}

QHash<int, QByteArray> FavoritesListModel::roleNames() const
{
    return {{IdRole, "favoriteId"}, {NameRole, "name"}, {DeviceTypeRole, "deviceType"}};
}

// The pointer leads into m_rows, so it must not be kept across setFavorites() or moveRow().
const core::FavoriteDevice *FavoritesListModel::at(int row) const
{
    if (row < 0 || row >= count())
        return nullptr;
    return &m_rows[std::size_t(row)];
}

void FavoritesListModel::setFavorites(std::vector<core::FavoriteDevice> favorites)
{
    // This form of std::equal also compares the lengths, so the loop below can use one index for
    // both lists.
    const bool sameRows = std::equal(m_rows.begin(), m_rows.end(), favorites.begin(),
                                     favorites.end(), [](const auto &a, const auto &b) {
                                         return a.id == b.id;
                                     });
    if (!sameRows) {
        const int before = count();
        beginResetModel();
        m_rows = std::move(favorites);
        endResetModel();
        if (before != count())
            emit countChanged();
        return;
    }
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i] == favorites[i])
            continue;
        m_rows[i] = std::move(favorites[i]);
        const QModelIndex changed = index(int(i));
        emit dataChanged(changed, changed);
    }
}

bool FavoritesListModel::moveRow(int from, int to)
{
    // An unmoved row is turned away here because beginMoveRows() refuses such a move, and
    // endMoveRows() must not follow a refusal.
    if (from < 0 || from >= count() || to < 0 || to >= count() || from == to)
        return false;
    // Qt counts the destination before the move, the list after it.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    const auto first = m_rows.begin();
    // With rows A B C D, moving 0 to 2 rotates the first three left into B C A D; moving 2 to 0
    // rotates them right into C A B D.
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
    endMoveRows();
    return true;
}

} // namespace zarvelo::ui

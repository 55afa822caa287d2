#pragma once

#include "core/favorite_device.h"

#include <QAbstractListModel>

#include <vector>

namespace zarvelo::ui {

// The favourites as rows, keyed by their id. A drag moves the row here at once, so the
// list does not jump back while the stored order catches up.
class FavoritesListModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, DeviceTypeRole };

    explicit FavoritesListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const core::FavoriteDevice *at(int row) const;

    // Takes the stored list: rows that only changed their contents are updated in place.
    void setFavorites(std::vector<core::FavoriteDevice> favorites);
    // Moves one row to its final position `to`.
    bool moveRow(int from, int to);

Q_SIGNALS:
    void countChanged();

private:
    std::vector<core::FavoriteDevice> m_rows;
};

} // namespace zarvelo::ui

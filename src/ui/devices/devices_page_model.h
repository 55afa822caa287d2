#pragma once

#include "ui/devices/devices_ports.h"
#include "ui/devices/favorites_list_model.h"

#include <QObject>
#include <QPointer>

namespace zarvelo::ui {

class Navigator;

// The devices tab: this device's name with its rename, and the favourites in the user's
// order with edit, delete and reorder. Every action reports its own failures.
class DevicesPageModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString thisDeviceAlias READ thisDeviceAlias NOTIFY thisDeviceAliasChanged)
    Q_PROPERTY(QObject *favorites READ favorites CONSTANT)

public:
    DevicesPageModel(Navigator *navigator, DevicesPorts ports, QObject *parent = nullptr);
    ~DevicesPageModel() override;

    QString thisDeviceAlias() const { return m_alias; }
    QObject *favorites() { return &m_list; }
    FavoritesListModel &list() { return m_list; }

    Q_INVOKABLE void renameThisDevice();
    Q_INVOKABLE void editFavorite(int row);
    Q_INVOKABLE void removeFavoriteConfirmed(int row);
    // A drop of the row at `oldIndex` onto the slot `dropSlot` (0 = before the first row,
    // count = after the last).
    Q_INVOKABLE void dropFavorite(int oldIndex, int dropSlot);

    QCoro::Task<void> runRename();
    QCoro::Task<void> runEdit(core::FavoriteDevice favorite);
    QCoro::Task<void> runRemove(core::FavoriteDevice favorite);
    QCoro::Task<void> runReorder(int oldIndex, int newIndex);

Q_SIGNALS:
    void thisDeviceAliasChanged();

private:
    void reportFailure(std::exception_ptr failure);
    void refreshAlias();

    QPointer<Navigator> m_navigator;
    DevicesPorts m_ports;
    FavoritesListModel m_list;
    QString m_alias;
    core::Subscription m_favoritesWatch;
    core::Subscription m_aliasWatch;
};

} // namespace zarvelo::ui

/*
 * Backs the two dialogs for adding a device, one listing nearby devices and one looking up an
 * address. The list is worked out afresh from the nearby state and the favourites when either
 * changes, and only real differences are signalled. The lookup model is passed to the lookup port
 * as the dialog to work on, and it counts the running lookups to know when it may delete itself.
 */
#include "ui/devices/nearby_devices_model.h"

#include "core/effective_port.h"
#include "core/logger.h"
#include "ui/devices/device_rules.h"

#include <QPointer>

namespace zarvelo::ui {

NearbyDevicesModel::NearbyDevicesModel(DevicesPorts ports, QObject *parent)
    : QAbstractListModel(parent)
    , m_ports(std::move(ports))
{
    rebuild();
    // The callbacks hold a bare `this`; the subscriptions are members, so the watches end with the
    // model.
    m_nearbyWatch = m_ports.nearby.watch([this] { rebuild(); });
    m_favoritesWatch = m_ports.favorites.watch([this] { rebuild(); });
}

void NearbyDevicesModel::rebuild()
{
    const core::NearbyDevicesState nearby = m_ports.nearby.read();
    QList<core::Device> devices = unpairedNearbyDevices(nearby.devices, m_ports.favorites.read());
    // A change that leaves the filtered list equal, such as a scan starting, does not reset the
    // rows, so the view keeps its place.
    if (devices != m_devices) {
        const int before = count();
        beginResetModel();
        m_devices = std::move(devices);
        endResetModel();
        if (before != count())
            emit countChanged();
    }
    if (std::exchange(m_scanning, nearby.scanningNow) != nearby.scanningNow)
        emit scanningChanged();
}

int NearbyDevicesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant NearbyDevicesModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.row() >= count())
        return {};
    const core::Device &device = m_devices.at(index.row());
    switch (role) {
    case AliasRole:
        return device.alias;
    case DeviceTypeRole:
        return int(device.deviceType);
    case IpRole:
        return device.ip;
    default:
        return {};
    }
}

QHash<int, QByteArray> NearbyDevicesModel::roleNames() const
{
    return {{AliasRole, "alias"}, {DeviceTypeRole, "deviceType"}, {IpRole, "ip"}};
}

void NearbyDevicesModel::startScan()
{
    // An unset port is skipped, since calling an empty std::function throws.
    if (m_ports.runSmartScan)
        m_ports.runSmartScan(false);
}

void NearbyDevicesModel::refresh()
{
    if (m_ports.startManualScan)
        m_ports.startManualScan();
}

void NearbyDevicesModel::pair(int row)
{
    if (row < 0 || row >= count())
        return;
    // Device and ports are copied before the signal, as its receivers may close the dialog; the
    // pairing then uses nothing of this model.
    const core::Device device = m_devices.at(row);
    DevicesPorts ports = m_ports;
    emit closeRequested();
    // Pairing outlives the dialog and reports its own outcome in message bars.
    [](DevicesPorts ports, core::Device device) -> QCoro::Task<void> {
        // Nobody awaits this task, so a failure has to be handled here.
        try {
            co_await ports.sendPair(std::move(device), false);
        } catch (...) {
            core::Logger(QStringLiteral("Network")).warning(QStringLiteral("Pairing failed"));
        }
    }(std::move(ports), device);
}

void NearbyDevicesModel::lookUpAddress()
{
    // Told first: whoever opened the dialog carries on as soon as it closes.
    emit addressLookupRequested();
    emit closeRequested();
}

AddressLookupModel::AddressLookupModel(DevicesPorts ports, QObject *parent)
    : QObject(parent)
    , m_ports(std::move(ports))
{}

void AddressLookupModel::setText(const QString &text)
{
    if (std::exchange(m_text, text) != text)
        emit textChanged();
}

void AddressLookupModel::setBusy(bool busy)
{
    if (std::exchange(m_busy, busy) != busy)
        emit busyChanged();
}

void AddressLookupModel::setFailed(bool failed)
{
    if (std::exchange(m_failed, failed) != failed)
        emit failedChanged();
}

void AddressLookupModel::close()
{
    emit closeRequested();
}

int AddressLookupModel::defaultPort() const
{
    return int(core::effectivePort(m_ports.settings().port));
}

void AddressLookupModel::submit()
{
    if (m_busy || !m_ports.submitAddressLookup)
        return;
    // Counted before the coroutine starts, because it runs at once up to its first suspension and
    // may even finish within this call.
    ++m_running;
    // Everything comes in as parameters, which are kept in the coroutine's frame; captures would
    // die with the temporary lambda at the first suspension.
    [](AddressLookupModel *self, DevicesPorts ports) -> QCoro::Task<void> {
        try {
            co_await ports.submitAddressLookup(*self);
        } catch (...) {
            // No longer busy, so submit() accepts another try.
            self->setBusy(false);
            self->setFailed(true);
        }
        // The last user deletes the model. If one lookup runs at release(), the count is 1 there
        // and nothing happens; here it drops to 0 with m_mounted false, and the model goes.
        if (--self->m_running == 0 && !self->m_mounted)
            self->deleteLater();
    }(this, m_ports);
}

void AddressLookupModel::release()
{
    // A lookup that resumes later learns from isMounted() that the dialog has gone.
    m_mounted = false;
    if (m_running == 0)
        deleteLater();
}

} // namespace zarvelo::ui

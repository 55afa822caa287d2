#pragma once

#include "protocol/send/send_ports.h"
#include "ui/devices/devices_ports.h"

#include <QAbstractListModel>

namespace zarvelo::ui {

// The "Add device" dialog's list: the nearby devices that are not favourites yet, in the
// registry's order, following the registry while the dialog is open.
class NearbyDevicesModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)

public:
    enum Role { AliasRole = Qt::UserRole + 1, DeviceTypeRole, IpRole };

    explicit NearbyDevicesModel(DevicesPorts ports, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_devices.size()); }
    bool scanning() const { return m_scanning; }
    const QList<core::Device> &devices() const { return m_devices; }

    // After the dialog's first frame.
    Q_INVOKABLE void startScan();
    Q_INVOKABLE void refresh();
    // Closes the dialog, then pairs without the confirmation sheet.
    Q_INVOKABLE void pair(int row);
    // Closes the dialog, then opens the address lookup.
    Q_INVOKABLE void lookUpAddress();

Q_SIGNALS:
    void countChanged();
    void scanningChanged();
    void closeRequested();
    void addressLookupRequested();

private:
    void rebuild();

    DevicesPorts m_ports;
    QList<core::Device> m_devices;
    bool m_scanning = false;
    core::Subscription m_nearbyWatch;
    core::Subscription m_favoritesWatch;
};

// The address lookup dialog's state, on which the send side's lookup works.
class AddressLookupModel final : public QObject, public protocol::AddressLookupDialog
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
    Q_PROPERTY(int defaultPort READ defaultPort CONSTANT)

public:
    explicit AddressLookupModel(DevicesPorts ports, QObject *parent = nullptr);

    QString text() const override { return m_text; }
    void setText(const QString &text);
    bool isMounted() const override { return m_mounted; }
    void setBusy(bool busy) override;
    void setFailed(bool failed) override;
    void close() override;
    bool busy() const { return m_busy; }
    bool failed() const { return m_failed; }
    int defaultPort() const;

    // Enter in the field or "Submit"; nothing while a probe runs.
    Q_INVOKABLE void submit();
    // The dialog has gone: the model deletes itself once no lookup uses it any more, since
    // a running lookup still reads it when its probe returns.
    void release();

Q_SIGNALS:
    void textChanged();
    void busyChanged();
    void failedChanged();
    void closeRequested();

private:
    DevicesPorts m_ports;
    QString m_text;
    bool m_busy = false;
    bool m_failed = false;
    bool m_mounted = true;
    int m_running = 0;
};

} // namespace zarvelo::ui

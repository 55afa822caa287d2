#pragma once

#include "core/favorite_device.h"
#include "core/pair_response_channel.h"
#include "ui/devices/devices_page_model.h"
#include "ui/devices/devices_ports.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace zarvelo::ui {

class Navigator;

// The device views of one window: the devices page's model, and the dialogs and the
// pairing page, each opened on the window's navigator.
class DevicesViews final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *page READ page CONSTANT)

public:
    DevicesViews(Navigator *navigator, DevicesPorts ports, QObject *parent = nullptr);
    ~DevicesViews() override;

    QObject *page() { return m_page; }
    DevicesPageModel &pageModel() { return *m_page; }

    // The home shell's "Add" button on the devices tab.
    Q_INVOKABLE void openNearbyDevicesDialog();
    Q_INVOKABLE void openAddressLookupDialog();

    QCoro::Task<void> runNearbyDevicesDialog();
    QCoro::Task<void> runAddressLookupDialog();
    // Shows the request until it is answered or the page goes; answers `channel` only.
    QCoro::Task<void> openPairingRequestPage(core::FavoriteDevice prepared,
                                             std::shared_ptr<core::PairResponseChannel> channel);

private:
    QPointer<Navigator> m_navigator;
    DevicesPorts m_ports;
    DevicesPageModel *m_page;
};

} // namespace zarvelo::ui

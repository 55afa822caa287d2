#pragma once

#include "core/device.h"
#include "core/discovery_states.h"
#include "core/favorite_device.h"
#include "core/notifier.h"
#include "core/server_state.h"
#include "core/settings_state.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace zarvelo::core {
class StateContainer;
}

namespace zarvelo::protocol {
class AddressLookupDialog;
}

namespace zarvelo::ui {

// A piece of shared state as a view reads it: its value now, and a watch that calls back
// on every change for as long as the subscription lives.
template <typename T>
struct StateSource
{
    std::function<T()> read;
    std::function<core::Subscription(std::function<void()>)> watch;
};

// Everything the device views read and call outside themselves; the real ones come from
// the container, the view tests put scripted ones in their place.
struct DevicesPorts
{
    StateSource<std::vector<core::FavoriteDevice>> favorites;
    StateSource<core::NearbyDevicesState> nearby;
    // The running server's alias, "-" while none runs.
    StateSource<QString> thisDeviceAlias;
    std::function<core::SettingsState()> settings;

    std::function<QCoro::Task<void>(core::FavoriteDevice)> addFavorite;
    std::function<QCoro::Task<void>(QString fingerprint)> removeFavorite;
    std::function<QCoro::Task<void>(int oldIndex, int newIndex)> reorderFavorites;
    std::function<QCoro::Task<void>(QString)> setDeviceName;
    std::function<QCoro::Task<void>(qint64)> setPort;
    // Fails with the reason when the server cannot listen.
    std::function<QCoro::Task<std::optional<core::ServerState>>(QString, qint64)> restartServer;
    std::function<void()> clearNearbyDevices;
    // Not awaited by the views: the scan shows itself through the nearby state.
    std::function<void(bool networkChanged)> runSmartScan;
    std::function<void()> startManualScan;
    std::function<QCoro::Task<void>(core::Device, bool confirm)> sendPair;
    std::function<QCoro::Task<void>(protocol::AddressLookupDialog &)> submitAddressLookup;
};

// The real ports on a container that holds a whole peer (see peer::PeerRoot).
DevicesPorts devicesPortsOf(core::StateContainer &container);

} // namespace zarvelo::ui

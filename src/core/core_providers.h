#pragma once

#include "core/clock.h"
#include "core/device.h"
#include "core/discovery_states.h"
#include "core/notifier.h"
#include "core/server_state.h"
#include "core/state_container.h"
#include "core/stored_security_context.h"
#include "core/system_colors.h"

#include <QStringList>

#include <optional>

namespace zarvelo::core {

// The command line; empty when start-up supplied none.
extern const Provider<QStringList> launchArgumentsProvider;

// The monotonic clock every age, time-out and rate limit reads. Tests supply a ManualClock.
extern const Provider<Clock> clockProvider;

// The program's version text, read once.
extern const Provider<QString> appVersionProvider;

// The system colours read at start (possibly none). Must be supplied; reading it
// unsupplied fails with the bare text "not initialized".
extern const Provider<std::optional<SystemColors>> dynamicColorsProvider;

// This device's kind and model as start-up found them. Must be supplied.
extern const Provider<DeviceRawInfo> deviceRawInfoProvider;

// This device's own description for peers: the kind this build runs on and the raw
// model text.
extern const Provider<DeviceRawInfo> deviceInfoProvider;

// This device's identity. Must be supplied (by the settings loader at start).
extern const Provider<StoredSecurityContext> securityContextProvider;

// The state of this device's addresses. The network watch writes it; views and
// discovery read and watch it.
extern const Provider<Notifier<NetworkState>> networkStateProvider;

// The state of the running server, none while no server runs. The server layer
// writes it; views and discovery read and watch it.
extern const Provider<Notifier<std::optional<ServerState>>> serverStateProvider;

// This device as a `Device`, rebuilt whenever the network state or the server state
// changes: the first local address (or "-"), the server's port (or -1) and alias (or
// "-"), the identity's fingerprint, the model of the device information.
extern const Provider<Notifier<Device>> thisDeviceProvider;

// The kind of device this build runs on, as it describes itself to peers.
DeviceType platformDeviceType();

Device buildThisDevice(const NetworkState &network, const std::optional<ServerState> &server,
                       const QString &fingerprint, const DeviceRawInfo &info);

} // namespace zarvelo::core

#pragma once

#include "core/state_container.h"
#include "discovery/network/connectivity_events.h"
#include "discovery/network/network_watcher.h"

namespace zarvelo::discovery {

// Netlink change notices, settled for 500 ms.
extern const core::Provider<ConnectivityEvents> connectivityEventsProvider;

// Where the watch stores each reading of the local addresses. Must be supplied:
// networkStateWriterFor(<the notifier of the network state>).
extern const core::Provider<NetworkStateWriter> networkStateWriterProvider;

// The network watch; `startNetworkWatch` on it is the start of the watch.
extern const core::Provider<NetworkWatcher> networkWatcherProvider;

} // namespace zarvelo::discovery

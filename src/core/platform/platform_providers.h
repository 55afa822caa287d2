#pragma once

#include "core/platform/host_channel.h"
#include "core/platform/local_host_channel.h"
#include "core/platform/network_interface_source.h"
#include "core/state_container.h"

namespace zarvelo::core {

// The system's interface list (QNetworkInterface, wireless flags from sysfs).
extern const Provider<NetworkInterfaceSource> networkInterfaceSourceProvider;

// The in-process host channel; the window layer registers its window here
// (`setWindow`) once the window exists.
extern const Provider<LocalHostChannel> localHostChannelProvider;

// The host channel as its callers see it: the local one unless a test supplies another.
extern const Provider<HostChannel> hostChannelProvider;

} // namespace zarvelo::core

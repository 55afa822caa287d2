#include "discovery/network/network_providers.h"

#include "core/platform/platform_providers.h"
#include "discovery/network/netlink_connectivity_events.h"

namespace zarvelo::discovery {

// Long enough to fold the burst of link and address messages of one interface coming
// up; short enough that a new address shows before the user looks for it.
constexpr std::chrono::milliseconds connectivityQuiet{500};

const core::Provider<ConnectivityEvents> connectivityEventsProvider{
    "connectivityEventsProvider",
    [](core::StateContainer &) -> std::shared_ptr<ConnectivityEvents> {
        return std::make_shared<NetlinkConnectivityEvents>(connectivityQuiet);
    }};

const core::Provider<NetworkStateWriter> networkStateWriterProvider{"networkStateWriterProvider",
                                                                    nullptr};

const core::Provider<NetworkWatcher> networkWatcherProvider{
    "networkWatcherProvider", [](core::StateContainer &container) {
        return std::make_shared<NetworkWatcher>(
            container.read(core::hostChannelProvider),
            container.readShared(core::networkInterfaceSourceProvider),
            container.read(connectivityEventsProvider), container.read(networkStateWriterProvider));
    }};

} // namespace zarvelo::discovery

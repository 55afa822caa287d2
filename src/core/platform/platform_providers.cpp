#include "core/platform/platform_providers.h"

namespace zarvelo::core {

const Provider<NetworkInterfaceSource> networkInterfaceSourceProvider{
    "networkInterfaceSourceProvider",
    [](StateContainer &) -> std::shared_ptr<NetworkInterfaceSource> {
        return std::make_shared<QtNetworkInterfaceSource>();
    }};

const Provider<LocalHostChannel> localHostChannelProvider{
    "localHostChannelProvider", [](StateContainer &container) {
        return std::make_shared<LocalHostChannel>(
            container.readShared(networkInterfaceSourceProvider));
    }};

const Provider<HostChannel> hostChannelProvider{
    "hostChannelProvider", [](StateContainer &container) -> std::shared_ptr<HostChannel> {
        return container.readShared(localHostChannelProvider);
    }};

} // namespace zarvelo::core

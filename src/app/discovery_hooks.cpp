/*
 * Gives each slot a callable, since calling an empty std::function would throw; four complete at
 * once, and the refresh alone reaches a service.
 */
#include "app/discovery_hooks.h"

#include "core/state_container.h"
#include "discovery/nearby_devices_notifier.h"

namespace zarvelo::app {

DiscoveryHooks discoveryHooksOf(core::StateContainer &container)
{
    DiscoveryHooks hooks;
    hooks.sendExitAnnouncement = []() -> QCoro::Task<void> { co_return; };
    hooks.runSmartScan = []() -> QCoro::Task<void> { co_return; };
    hooks.runQuickScan = []() -> QCoro::Task<void> { co_return; };
    hooks.restartMulticastDiscovery = []() -> QCoro::Task<bool> { co_return false; };
    // The container is read before the first suspension, so the lambda itself may go while its
    // task still runs.
    hooks.refreshKnownDevices = [&container]() -> QCoro::Task<void> {
        co_await container.read(discovery::nearbyDevicesProvider).refreshKnownDevices();
    };
    return hooks;
}

} // namespace zarvelo::app

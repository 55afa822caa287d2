/*
 * Fills each discovery hook with a coroutine that looks up its service in the container and awaits
 * one call on it.
 */
#include "peer/discovery_hooks.h"

#include "core/state_container.h"
#include "discovery/discovery_providers.h"

namespace zarvelo::peer {

DiscoveryHooks discoveryHooksOf(core::StateContainer &container)
{
    DiscoveryHooks hooks;
    // The service is looked up on each call, so building the hooks creates none. The captured
    // reference lives in the closure and not in the coroutine's frame, so the closure must still
    // exist when the body reads it.
    hooks.sendExitAnnouncement = [&container]() -> QCoro::Task<void> {
        co_await container.read(discovery::multicastServiceProvider).sendExitAnnouncement();
    };
    hooks.runSmartScan = [&container]() -> QCoro::Task<void> {
        // The first scan of a fresh start.
        co_await container.read(discovery::scanServiceProvider).runSmartScan(true);
    };
    hooks.runQuickScan = [&container]() -> QCoro::Task<void> {
        co_await container.read(discovery::scanServiceProvider).runQuickScan();
    };
    hooks.restartMulticastDiscovery = [&container]() -> QCoro::Task<bool> {
        co_return co_await container.read(discovery::multicastServiceProvider)
            .restartMulticastDiscovery();
    };
    hooks.refreshKnownDevices = [&container]() -> QCoro::Task<void> {
        co_await container.read(discovery::nearbyRegistryPortProvider).refreshKnownDevices(false);
    };
    return hooks;
}

} // namespace zarvelo::peer

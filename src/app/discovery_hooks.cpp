#include "app/discovery_hooks.h"

namespace zarvelo::app {

DiscoveryHooks discoveryHooksOf(core::StateContainer &)
{
    DiscoveryHooks hooks;
    hooks.sendExitAnnouncement = []() -> QCoro::Task<void> { co_return; };
    hooks.runSmartScan = []() -> QCoro::Task<void> { co_return; };
    hooks.runQuickScan = []() -> QCoro::Task<void> { co_return; };
    hooks.restartMulticastDiscovery = []() -> QCoro::Task<bool> { co_return false; };
    hooks.refreshKnownDevices = []() -> QCoro::Task<void> { co_return; };
    return hooks;
}

} // namespace zarvelo::app

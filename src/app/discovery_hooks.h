#pragma once

#include <qcoro/qcorotask.h>

#include <functional>

namespace zarvelo::core {
class StateContainer;
}

namespace zarvelo::app {

// The discovery calls that the window's life cycle makes. Each is one named slot, so the
// multicast and scan services plug in here as they become part of the program; a slot
// with no service behind it does nothing (and restartMulticastDiscovery answers false,
// so a network change re-probes the known devices).
struct DiscoveryHooks
{
    std::function<QCoro::Task<void>()> sendExitAnnouncement;
    std::function<QCoro::Task<void>()> runSmartScan;
    std::function<QCoro::Task<void>()> runQuickScan;
    std::function<QCoro::Task<bool>()> restartMulticastDiscovery;
    std::function<QCoro::Task<void>()> refreshKnownDevices;
};

// The hooks as this build of the program provides them, reading their services from
// `container` (which must outlive them) when called.
DiscoveryHooks discoveryHooksOf(core::StateContainer &container);

} // namespace zarvelo::app

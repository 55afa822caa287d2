#pragma once

#include <qcoro/qcorotask.h>

#include <functional>

namespace zarvelo::core {
class StateContainer;
}

namespace zarvelo::peer {

// The discovery calls that the window's life cycle makes, one named slot each, so the
// life cycle can be driven with fakes.
struct DiscoveryHooks
{
    std::function<QCoro::Task<void>()> sendExitAnnouncement;
    std::function<QCoro::Task<void>()> runSmartScan;
    std::function<QCoro::Task<void>()> runQuickScan;
    std::function<QCoro::Task<bool>()> restartMulticastDiscovery;
    std::function<QCoro::Task<void>()> refreshKnownDevices;
};

// The hooks on the multicast, scan and registry services, read from `container` (which
// must outlive them) when called.
DiscoveryHooks discoveryHooksOf(core::StateContainer &container);

} // namespace zarvelo::peer

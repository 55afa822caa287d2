#pragma once

#include "core/logger.h"
#include "core/notifier.h"
#include "core/platform/host_channel.h"
#include "core/platform/network_interface_source.h"
#include "discovery/network/connectivity_events.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace zarvelo::discovery {

// Receives every freshly read list of local addresses. It stores
// (localIps = the list, initialized = true); a store that compares field by field keeps
// the old state for an unchanged list, so its watchers hear only of real changes.
using NetworkStateWriter = std::function<void(const QStringList &localIps)>;

// A writer into a notifier whose state record has `localIps` and `initialized`.
template <typename StateNotifier> NetworkStateWriter networkStateWriterFor(StateNotifier &notifier)
{
    return [&notifier](const QStringList &localIps) {
        using State = std::decay_t<decltype(notifier.state())>;
        State next{};
        next.localIps = decltype(next.localIps)(localIps.begin(), localIps.end());
        next.initialized = true;
        notifier.setState(std::move(next));
    };
}

// Keeps this device's own addresses: the private IPv4 addresses in display order (given
// to the writer) and the addresses whose subnets the smart scan sweeps. Reads them again
// on every connectivity change once the watch has started.
class NetworkWatcher
{
public:
    NetworkWatcher(core::HostChannel &channel,
                   std::shared_ptr<const core::NetworkInterfaceSource> system,
                   ConnectivityEvents &events, NetworkStateWriter writeState);
    ~NetworkWatcher();
    NetworkWatcher(const NetworkWatcher &) = delete;
    NetworkWatcher &operator=(const NetworkWatcher &) = delete;

    // (Re)subscribes to connectivity changes, then reads the addresses once.
    QCoro::Task<void> startNetworkWatch();

    // Reads the addresses and publishes them. A refresh asked for while one runs makes
    // the running one read again when it is done, so the last reading always wins.
    QCoro::Task<void> refreshNetworkStateAction();

    struct Addresses
    {
        QStringList scan;
        QStringList local;
    };
    QCoro::Task<Addresses> refreshNetworkState();

    const QStringList &scanAddresses() const { return m_scanAddresses; }
    bool isWatching() const { return m_watching; }

private:
    std::optional<QString> readWifiAddress();

    core::HostChannel &m_channel;
    std::shared_ptr<const core::NetworkInterfaceSource> m_system;
    ConnectivityEvents &m_events;
    NetworkStateWriter m_writeState;
    core::Subscription m_connectivitySubscription;
    bool m_watching = false;
    QStringList m_scanAddresses;
    bool m_refreshing = false;
    bool m_refreshAgain = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    core::Logger m_logger{QStringLiteral("NetworkInfo")};
};

} // namespace zarvelo::discovery

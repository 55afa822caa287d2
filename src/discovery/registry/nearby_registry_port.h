#pragma once

#include "core/device.h"
#include "core/discovery_states.h"
#include "core/favorite_device.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace zarvelo::discovery {

// What the announcements, DNS-SD and the scans need of the nearby-device registry. The
// registry implements it; tests put a hand-written fake in its place.
class NearbyRegistryPort
{
public:
    using DeviceCallback = std::function<void(const core::Device &)>;

    virtual ~NearbyRegistryPort() = default;

    // The current state; read it again after every wait.
    virtual const core::NearbyDevicesState &nearbyState() const = 0;
    bool isDiscoverable() const { return nearbyState().discoverable; }
    bool isKnownIp(const QString &ip) const { return nearbyState().devices.contains(ip); }

    virtual void registerDevice(const core::Device &device) = 0;
    // Removes the device at `ip` when it is the peer with `expectedFingerprint` (without
    // regard to case); true when one was removed.
    virtual bool removeDevice(const QString &ip, const QString &expectedFingerprint) = 0;
    virtual void setScanningNow(bool scanning) = 0;
    // Adds or removes a local address in `runningIps`.
    virtual void setSweepRunning(const QString &localIp, bool running) = 0;

    virtual void markSeenByUdp(const QString &fingerprint) = 0;
    virtual void markSeenByMdns(const QString &fingerprint) = 0;
    // Compared without regard to case; none for an empty fingerprint.
    virtual std::optional<core::Device> deviceByFingerprint(const QString &fingerprint) const = 0;
    virtual void suspectDeviceLost(const QString &fingerprint, const QString &ip, int port) = 0;

    // The de-duplicated hello probe; registers the peer that answers. Never throws.
    virtual QCoro::Task<std::optional<core::Device>>
    verifyEndpoint(QString ip, int port, std::optional<QString> expectedFingerprint) = 0;
    virtual QCoro::Task<void> refreshKnownDevices(bool force) = 0;

    // The favourites in the user's order.
    virtual std::vector<core::FavoriteDevice> favorites() const = 0;

    // Info probes in a bounded pool; `onAnswer` gets each peer that answered, as it
    // answers. Done when every probe has ended.
    virtual QCoro::Task<void> probeAddresses(QStringList ips, int port,
                                             DeviceCallback onAnswer) = 0;
    virtual QCoro::Task<void> probeFavorites(std::vector<core::FavoriteDevice> favorites,
                                             DeviceCallback onAnswer) = 0;
    // The probes of one subnet sweep, in a pool of `poolSize` kept under `localIp`: an
    // older pool of the same address is cancelled first. An address that became a
    // nearby device meanwhile is skipped.
    virtual QCoro::Task<void> sweepAddresses(QString localIp, QStringList addresses, int port,
                                             int poolSize, DeviceCallback onAnswer) = 0;
};

} // namespace zarvelo::discovery

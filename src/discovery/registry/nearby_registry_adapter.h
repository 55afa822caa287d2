/*
 * Joins two notifiers behind the one port that discovery sources talk to. Short calls pass
 * straight through, while the probing coroutines finish only when their pool has closed and the
 * last answer has been handed on.
 */
#pragma once

#include "discovery/registry/favorite_devices_notifier.h"
#include "discovery/registry/nearby_devices_notifier.h"
#include "discovery/registry/nearby_registry_port.h"

#include <memory>

namespace zarvelo::discovery {

// The nearby-device registry and the favourites as the discovery sources use them: the
// registry's result streams are read to their end and handed on one answer at a time.
class NearbyRegistryAdapter final : public NearbyRegistryPort
{
public:
    // Both pointers must be set: the methods use them without a null check.
    NearbyRegistryAdapter(std::shared_ptr<NearbyDevicesNotifier> registry,
                          std::shared_ptr<FavoriteDevicesNotifier> favorites);

    // Gives a reference to the live state, on which the port's isDiscoverable and isKnownIp also
    // rely.
    const core::NearbyDevicesState &nearbyState() const override { return m_registry->state(); }
    void registerDevice(const core::Device &device) override;
    bool removeDevice(const QString &ip, const QString &expectedFingerprint) override;
    void setScanningNow(bool scanning) override;
    void setSweepRunning(const QString &localIp, bool running) override;
    void markSeenByUdp(const QString &fingerprint) override;
    void markSeenByMdns(const QString &fingerprint) override;
    std::optional<core::Device> deviceByFingerprint(const QString &fingerprint) const override;
    void suspectDeviceLost(const QString &fingerprint, const QString &ip, int port) override;
    QCoro::Task<std::optional<core::Device>>
    verifyEndpoint(QString ip, int port, std::optional<QString> expectedFingerprint) override;
    QCoro::Task<void> refreshKnownDevices(bool force) override;
    std::vector<core::FavoriteDevice> favorites() const override;
    // The next answer is not read until onAnswer returns, so calls for one pool do not overlap.
    QCoro::Task<void> probeAddresses(QStringList ips, int port, DeviceCallback onAnswer) override;
    // Probes the list it is given, which need not equal favorites().
    QCoro::Task<void> probeFavorites(std::vector<core::FavoriteDevice> favorites,
                                     DeviceCallback onAnswer) override;
    // A poolSize below 1 counts as 1.
    QCoro::Task<void> sweepAddresses(QString localIp, QStringList addresses, int port, int poolSize,
                                     DeviceCallback onAnswer) override;

private:
    std::shared_ptr<NearbyDevicesNotifier> m_registry;
    // Serves favorites() alone; everything else goes to m_registry.
    std::shared_ptr<FavoriteDevicesNotifier> m_favorites;
};

} // namespace zarvelo::discovery

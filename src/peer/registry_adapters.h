/*
 * Declares three adapters that let protocol code reach the favourites and the nearby devices
 * through protocol interfaces, without depending on the discovery notifiers. They hold no data of
 * their own: each call goes on to an object held by shared pointer. Those pointers are used
 * without a check, so they must not be null.
 */
#pragma once

#include "discovery/registry/favorite_devices_notifier.h"
#include "discovery/registry/nearby_devices_notifier.h"
#include "protocol/peer/peer_client.h"
#include "protocol/server/peer_route_ports.h"
#include "protocol/send/send_ports.h"

#include <memory>

namespace zarvelo::peer {

// The routes' and send side's view of the nearby-device registry.
class NearbyDeviceRegistrar final : public protocol::DeviceRegistrar
{
public:
    explicit NearbyDeviceRegistrar(std::shared_ptr<discovery::NearbyDevicesNotifier> registry);

    bool isDiscoverable() const override;
    bool isKnownIp(const QString &ip) const override;
    void registerDevice(const core::Device &device) override;
    // The arguments are taken by value so that they live in the coroutine frame across a
    // suspension; a reference could dangle by then.
    QCoro::Task<std::optional<core::Device>>
    refreshDeviceInfo(QString ip, int port, std::optional<QString> expectedFingerprint) override;
    QCoro::Task<bool> recheckPeer(core::Device device) override;

private:
    std::shared_ptr<discovery::NearbyDevicesNotifier> m_registry;
};

// The routes' view of the stored favourites.
class FavoriteDevicesEndpoints final : public protocol::FavoriteEndpoints
{
public:
    explicit FavoriteDevicesEndpoints(
        std::shared_ptr<discovery::FavoriteDevicesNotifier> favorites);

    // A snapshot: later changes to the stored favourites do not show in a list already returned.
    std::vector<core::FavoriteDevice> favorites() const override;
    QCoro::Task<> updateFavoriteEndpoint(QString fingerprint, QString alias, QString ip,
                                         int port) override;

private:
    std::shared_ptr<discovery::FavoriteDevicesNotifier> m_favorites;
};

// The send side's view of the favourites and the nearby-device registry.
class RegistrySendPeerDirectory final : public protocol::SendPeerDirectory
{
public:
    RegistrySendPeerDirectory(std::shared_ptr<discovery::FavoriteDevicesNotifier> favorites,
                              std::shared_ptr<discovery::NearbyDevicesNotifier> registry,
                              std::shared_ptr<protocol::PeerClient> peerClient);

    // Gives none when no favourite matches; the result is a copy, so changing it does not alter
    // the stored entry.
    std::optional<core::FavoriteDevice>
    favoriteByFingerprint(const QString &fingerprint) const override;
    QCoro::Task<void> addFavorite(core::FavoriteDevice favorite) override;
    QCoro::Task<bool> recheckPeer(core::Device device) override;
    QCoro::Task<std::optional<core::Device>> requestDeviceInfo(QString ip, int port) override;

private:
    std::shared_ptr<discovery::FavoriteDevicesNotifier> m_favorites;
    std::shared_ptr<discovery::NearbyDevicesNotifier> m_registry;
    // Serves requestDeviceInfo alone; the favourite methods use `m_favorites` and recheckPeer uses
    // `m_registry`.
    std::shared_ptr<protocol::PeerClient> m_peerClient;
};

} // namespace zarvelo::protocol

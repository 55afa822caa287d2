#include "discovery/discovery_bridges.h"

#include "discovery/discovery_providers.h"
#include "discovery/favorite_devices_notifier.h"
#include "discovery/nearby_devices_notifier.h"
#include "discovery/peer_prober.h"
#include "protocol/protocol_providers.h"

namespace zarvelo::discovery {

namespace {

class RegistrarBridge final : public protocol::DeviceRegistrar
{
public:
    explicit RegistrarBridge(core::StateContainer &container)
        : m_container(container)
    {}

    bool isDiscoverable() const override { return registry().state().discoverable; }
    bool isKnownIp(const QString &ip) const override { return registry().isKnownIp(ip); }
    void registerDevice(const core::Device &device) override { registry().registerDevice(device); }
    // The routes' callers remove a peer that fell silent: no exit announcement is involved,
    // so the registry's silent form is used.
    bool removeDevice(const QString &ip, const std::optional<QString> &expected) override
    {
        NearbyDevicesNotifier &nearby = registry();
        if (expected)
            return nearby.removeDeviceIfSamePeer(ip, *expected);
        // No fingerprint to check against: whoever is at the address goes.
        const auto it = nearby.state().devices.find(ip);
        return it != nearby.state().devices.end() &&
               nearby.removeDeviceIfSamePeer(ip, it->second.fingerprint);
    }

private:
    NearbyDevicesNotifier &registry() const { return m_container.read(nearbyDevicesProvider); }
    core::StateContainer &m_container;
};

class FavoriteEndpointsBridge final : public protocol::FavoriteEndpoints
{
public:
    explicit FavoriteEndpointsBridge(core::StateContainer &container)
        : m_container(container)
    {}

    std::vector<core::FavoriteDevice> favorites() const override
    {
        return m_container.read(favoriteDevicesProvider).state();
    }
    QCoro::Task<> updateFavoriteEndpoint(QString fingerprint, QString alias, QString ip,
                                         int port) override
    {
        auto favorites = m_container.readShared(favoriteDevicesProvider);
        co_await favorites->dispatch(UpdateFavoriteEndpointAction{fingerprint, alias, ip, port});
    }

private:
    core::StateContainer &m_container;
};

class PeerProberBridge final : public PeerProber
{
public:
    explicit PeerProberBridge(core::StateContainer &container)
        : m_container(container)
    {}

    QCoro::Task<std::optional<core::Device>>
    requestDeviceInfo(bool announce, QString ip, int port,
                      std::optional<QString> expectedFingerprint) override
    {
        auto client = m_container.readShared(protocol::peerClientProvider);
        co_return co_await client->requestDeviceInfo(announce, ip, port, expectedFingerprint);
    }
    QCoro::Task<std::optional<core::Device>> sendHello(std::optional<QString> expectedFingerprint,
                                                       QString ip, int port) override
    {
        auto client = m_container.readShared(protocol::peerClientProvider);
        co_return co_await client->sendHello(expectedFingerprint, ip, port);
    }

private:
    core::StateContainer &m_container;
};

} // namespace

void MdnsServerLifecycle::startDnsSd(int port)
{
    MdnsService &mdns = m_container.read(mdnsServiceProvider);
    mdns.startMdnsAdvertise(port);
    mdns.startMdnsBrowse();
}

QCoro::Task<> MdnsServerLifecycle::stopDnsSd()
{
    auto mdns = m_container.readShared(mdnsServiceProvider);
    co_await mdns->stopMdnsAdvertise();
    co_await mdns->stopMdnsBrowse();
}

void supplyDiscoveryBridges(core::StateContainer &container)
{
    container.supply<protocol::DeviceRegistrar>(protocol::deviceRegistrarProvider,
                                                std::make_shared<RegistrarBridge>(container));
    container.supply<protocol::FavoriteEndpoints>(
        protocol::favoriteEndpointsProvider, std::make_shared<FavoriteEndpointsBridge>(container));
    container.supply<PeerProber>(peerProberProvider, std::make_shared<PeerProberBridge>(container));
}

void attachDnsSdToServer(core::StateContainer &container)
{
    container.read(protocol::serverProvider)
        .setDnsSd(std::make_shared<MdnsServerLifecycle>(container));
}

} // namespace zarvelo::discovery

/*
 * Lets protocol code reach the discovery notifiers through two thin adapters, one for nearby
 * devices and one for favorites. Both share ownership of their notifier and keep no state of their
 * own, so every answer reflects the notifier at the time of the call.
 */
#include "protocol/registry_adapters.h"

namespace zarvelo::protocol {

NearbyDeviceRegistrar::NearbyDeviceRegistrar(
    std::shared_ptr<discovery::NearbyDevicesNotifier> registry)
    : m_registry(std::move(registry))
{}

bool NearbyDeviceRegistrar::isDiscoverable() const
{
    return m_registry->state().discoverable;
}

bool NearbyDeviceRegistrar::isKnownIp(const QString &ip) const
{
    return m_registry->isKnownIp(ip);
}

void NearbyDeviceRegistrar::registerDevice(const core::Device &device)
{
    m_registry->registerDevice(device);
}

QCoro::Task<std::optional<core::Device>>
NearbyDeviceRegistrar::refreshDeviceInfo(QString ip, int port,
                                         std::optional<QString> expectedFingerprint)
{
    // The coroutine's own reference keeps the notifier alive while it is suspended, even if this
    // adapter is destroyed meanwhile.
    auto registry = m_registry;
    co_return co_await registry->refreshDeviceInfo(ip, port, std::move(expectedFingerprint));
}

QCoro::Task<bool> NearbyDeviceRegistrar::recheckPeer(core::Device device)
{
    auto registry = m_registry;
    co_return co_await registry->recheckPeer(std::move(device));
}

FavoriteDevicesEndpoints::FavoriteDevicesEndpoints(
    std::shared_ptr<discovery::FavoriteDevicesNotifier> favorites)
    : m_favorites(std::move(favorites))
{}

std::vector<core::FavoriteDevice> FavoriteDevicesEndpoints::favorites() const
{
    return m_favorites->state();
}

QCoro::Task<> FavoriteDevicesEndpoints::updateFavoriteEndpoint(QString fingerprint, QString alias,
                                                               QString ip, int port)
{
    // Held locally for the same reason: after a suspension m_favorites may be gone with the
    // adapter.
    auto favorites = m_favorites;
    co_await favorites->dispatch(
        discovery::UpdateFavoriteEndpointAction{fingerprint, alias, ip, port});
}

} // namespace zarvelo::protocol

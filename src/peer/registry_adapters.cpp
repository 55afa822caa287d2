/*
 * Forwards calls made through the protocol-side interfaces to the favourites notifier, the
 * nearby-device registry and the peer client. Plain queries read the notifier's current state or
 * ask it directly, while changes to the favourites are dispatched to it as actions. The
 * asynchronous methods first copy the shared pointer they need into a local, then wait on the call
 * made through it.
 */
#include "peer/registry_adapters.h"

#include "core/fingerprint_match.h"

namespace zarvelo::peer {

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
    // The local copy lives in the coroutine frame, so the registry survives a suspension even if
    // this adapter is destroyed meanwhile. The other coroutines here copy their pointer for the
    // same reason.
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

// Returns a copy, so a caller can hold or walk the list while the notifier's state moves on.
std::vector<core::FavoriteDevice> FavoriteDevicesEndpoints::favorites() const
{
    return m_favorites->state();
}

// The parameters are taken by value because a coroutine may outlive its caller's arguments; here
// they are moved on into the action.
QCoro::Task<> FavoriteDevicesEndpoints::updateFavoriteEndpoint(QString fingerprint, QString alias,
                                                               QString ip, int port)
{
    auto favorites = m_favorites;
    // Named: no braces inside co_await (tests/core/coroutine_arguments_test.cpp).
    discovery::UpdateFavoriteEndpointAction action{std::move(fingerprint), std::move(alias),
                                                   std::move(ip), port};
    co_await favorites->dispatch(std::move(action));
}

RegistrySendPeerDirectory::RegistrySendPeerDirectory(
    std::shared_ptr<discovery::FavoriteDevicesNotifier> favorites,
    std::shared_ptr<discovery::NearbyDevicesNotifier> registry,
    std::shared_ptr<protocol::PeerClient> peerClient)
    : m_favorites(std::move(favorites))
    , m_registry(std::move(registry))
    , m_peerClient(std::move(peerClient))
{}

// Scans the favourites in stored order and returns a copy of the first match, or none. The
// comparison goes through core::sameFingerprint rather than ==, so the rule for equal fingerprints
// stays in one place.
std::optional<core::FavoriteDevice>
RegistrySendPeerDirectory::favoriteByFingerprint(const QString &fingerprint) const
{
    for (const auto &favorite : m_favorites->state())
        if (core::sameFingerprint(favorite.fingerprint, fingerprint))
            return favorite;
    return std::nullopt;
}

QCoro::Task<void> RegistrySendPeerDirectory::addFavorite(core::FavoriteDevice favorite)
{
    auto favorites = m_favorites;
    // The action is built and the task named before the wait, which keeps braces out of the
    // co_await expression.
    auto adding = favorites->dispatch(discovery::AddFavoriteAction{std::move(favorite)});
    co_await std::move(adding);
}

QCoro::Task<bool> RegistrySendPeerDirectory::recheckPeer(core::Device device)
{
    auto registry = m_registry;
    auto checking = registry->recheckPeer(std::move(device));
    co_return co_await std::move(checking);
}

QCoro::Task<std::optional<core::Device>> RegistrySendPeerDirectory::requestDeviceInfo(QString ip,
                                                                                      int port)
{
    // This question goes straight to the peer client and not through the registry, unlike
    // recheckPeer above.
    auto client = m_peerClient;
    auto asking = client->requestDeviceInfo(true, std::move(ip), port);
    co_return co_await std::move(asking);
}

} // namespace zarvelo::peer

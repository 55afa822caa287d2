/*
 * Looks up peers by address and passes confirmed ones on to the registrar and the favourites.
 * helloEndpoint and refreshDeviceInfo give up before sending anything while discovery is off,
 * which callers see as no answer. Both test it again after the await, and a peer that answered is
 * still returned even if the updates are then skipped. recheckPeer builds on refreshDeviceInfo and
 * adds the registration or removal.
 */
#include "protocol/peer_discovery.h"

#include "core/logger.h"

namespace zarvelo::protocol {

namespace {

// Built on first use, so it does not depend on the order in which globals are initialised.
const core::Logger &nearbyLog()
{
    static const core::Logger logger(QStringLiteral("NearbyDevices"));
    return logger;
}

} // namespace

PeerDiscovery::PeerDiscovery(PeerClient &client, DeviceRegistrar &registrar,
                             FavoriteEndpoints &favorites)
    : m_client(client)
    , m_registrar(registrar)
    , m_favorites(favorites)
{}

QCoro::Task<std::optional<core::Device>>
PeerDiscovery::helloEndpoint(QString ip, int port, std::optional<QString> expectedFingerprint)
{
    if (!m_registrar.isDiscoverable())
        co_return std::nullopt;
    nearbyLog().fine(QStringLiteral("Sending /HELLO to %1").arg(ip));
    const auto device = co_await m_client.sendHello(expectedFingerprint, ip, port);
    if (device && m_registrar.isDiscoverable()) {
        m_registrar.registerDevice(*device);
        co_await m_favorites.updateFavoriteEndpoint(device->fingerprint, device->alias,
                                                    device->ip, device->port);
    }
    co_return device;
}

QCoro::Task<std::optional<core::Device>>
PeerDiscovery::refreshDeviceInfo(QString ip, int port, std::optional<QString> expectedFingerprint)
{
    if (!m_registrar.isDiscoverable())
        co_return std::nullopt;
    nearbyLog().fine(QStringLiteral("Requesting %1").arg(ip));
    const auto device = co_await m_client.requestDeviceInfo(false, ip, port, expectedFingerprint);
    if (device && m_registrar.isDiscoverable())
        co_await m_favorites.updateFavoriteEndpoint(device->fingerprint, device->alias,
                                                    device->ip, device->port);
    co_return device;
}

QCoro::Task<bool> PeerDiscovery::recheckPeer(core::Device device)
{
    // Passing the known fingerprint means that a different peer now answering at this address
    // counts as no answer, and the old entry is removed.
    const auto answered = co_await refreshDeviceInfo(device.ip, device.port, device.fingerprint);
    if (!answered) {
        m_registrar.removeDevice(device.ip, device.fingerprint);
        co_return false;
    }
    m_registrar.registerDevice(*answered);
    co_return true;
}

} // namespace zarvelo::protocol

#pragma once

#include "core/device.h"

#include "protocol/peer_client.h"
#include "protocol/peer_route_ports.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace zarvelo::protocol {

// The look-ups that turn an address into a confirmed peer and keep the registry and the
// favourites in step with the answer. Every step re-checks discovery after its request,
// since the user may have switched it off meanwhile.
class PeerDiscovery
{
public:
    PeerDiscovery(PeerClient &client, DeviceRegistrar &registrar, FavoriteEndpoints &favorites);

    // Introduces this device to the peer; on an answer registers the peer and follows its
    // favourite. The peer, also when discovery went off before it could be registered.
    QCoro::Task<std::optional<core::Device>>
    helloEndpoint(QString ip, int port, std::optional<QString> expectedFingerprint = std::nullopt);

    // Asks the peer who it is and follows its favourite; registers nothing.
    QCoro::Task<std::optional<core::Device>>
    refreshDeviceInfo(QString ip, int port,
                      std::optional<QString> expectedFingerprint = std::nullopt);

    // After a connection error: is the peer still there under its certificate? Registers it
    // again when it answers, else removes it (only if the address still holds that peer).
    QCoro::Task<bool> recheckPeer(core::Device device);

private:
    PeerClient &m_client;
    DeviceRegistrar &m_registrar;
    FavoriteEndpoints &m_favorites;
};

} // namespace zarvelo::protocol

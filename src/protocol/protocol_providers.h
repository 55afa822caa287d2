#pragma once

#include "core/state_container.h"

#include "protocol/peer/certificate_pin_store.h"
#include "protocol/peer/peer_client.h"
#include "protocol/peer/peer_clients.h"
#include "protocol/server/peer_route_ports.h"
#include "protocol/server/server_notifier.h"

namespace zarvelo::protocol {

class ReceiveController;
class SendController;

// This device's identity as the server and the clients present it.
TlsIdentity identityOf(core::StateContainer &container);
// Lines for the peer log (and the "Network" logger).
std::function<void(const QString &)> peerLogOf(core::StateContainer &container);

// Which certificate each peer address showed and which ones are expected from it.
extern const core::Provider<CertificatePinStore> certificatePinStoreProvider;

// The three clients every request to a peer goes through.
extern const core::Provider<PeerClients> peerClientsProvider;

// The info and hello requests, describing this device as the running server (or the
// settings) say.
extern const core::Provider<PeerClient> peerClientProvider;

// The rest is supplied by the peer's composition root, which builds it in order; reading
// one unsupplied fails with "<name> not initialized".

// The nearby-device registry and the favourites as the routes and the send side see them.
extern const core::Provider<DeviceRegistrar> deviceRegistrarProvider;
extern const core::Provider<FavoriteEndpoints> favoriteEndpointsProvider;

// The window, brought forward by the show route.
extern const core::Provider<AppWindowPort> appWindowPortProvider;

// The HTTPS server's owner, with every route. Its state is published through core's
// serverStateProvider.
extern const core::Provider<ServerNotifier> serverProvider;

// The send sessions and the single receive session.
extern const core::Provider<SendController> sendControllerProvider;
extern const core::Provider<ReceiveController> receiveControllerProvider;

} // namespace zarvelo::protocol

#pragma once

#include "core/state_container.h"

#include "protocol/peer/certificate_pin_store.h"
#include "protocol/peer/peer_client.h"
#include "protocol/peer/peer_clients.h"
#include "protocol/server/peer_route_ports.h"
#include "protocol/server/server_notifier.h"

namespace zarvelo::protocol {

// Which certificate each peer address showed and which ones are expected from it.
extern const core::Provider<CertificatePinStore> certificatePinStoreProvider;

// The three clients every request to a peer goes through.
extern const core::Provider<PeerClients> peerClientsProvider;

// The info and hello requests, describing this device as the running server (or the
// settings) say.
extern const core::Provider<PeerClient> peerClientProvider;

// The nearby-device registry and the favourites as the routes and the send side see
// them; made on first read over discovery's notifiers.
extern const core::Provider<DeviceRegistrar> deviceRegistrarProvider;
extern const core::Provider<FavoriteEndpoints> favoriteEndpointsProvider;

// The window; supplied at start by whoever owns it. Reading it unsupplied fails with
// "appWindowPortProvider not initialized".
extern const core::Provider<AppWindowPort> appWindowPortProvider;

// The HTTPS server's owner. Its state is published through core's serverStateProvider.
// The receiving routes and DNS-SD plug in with setReceiveRoutes and setDnsSd.
extern const core::Provider<ServerNotifier> serverProvider;

} // namespace zarvelo::protocol

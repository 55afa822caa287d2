#pragma once

#include "harness_ports.h"

#include "core/state_container.h"
#include "protocol/peer_clients.h"
#include "protocol/router.h"
#include "protocol/send_controller.h"

namespace zarvelo::peer {

// What the harness's server routes reach.
struct PeerEnvironment
{
    core::StateContainer &container;
    protocol::PeerClients &clients;
    protocol::SendController &sends;
    Script script;
};

// The peer API of the harness: the same route table the program serves.
void registerPeerRoutes(PeerEnvironment &environment, protocol::Router &router,
                        const QString &alias, const QString &fingerprint, int port);

} // namespace zarvelo::peer

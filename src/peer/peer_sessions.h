#pragma once

#include "core/state_container.h"
#include "protocol/receive/receive_controller.h"
#include "protocol/send/send_controller.h"

#include <memory>

namespace zarvelo::peer {

// The outgoing sessions: the registry-backed directory, the shared progress record and the
// UI port of the container. Their targets join the registry's busy peers, so a running
// send is never pruned from under it.
std::shared_ptr<protocol::SendController> makeSendSessions(core::StateContainer &container);

// The single incoming session. A cancel for a session it does not hold falls back to
// `sends`: the caller may be receiving one of ours.
std::shared_ptr<protocol::ReceiveController>
makeReceiveSession(core::StateContainer &container,
                   std::shared_ptr<protocol::SendSessionsPort> sends);

} // namespace zarvelo::peer

#pragma once

#include "core/state_container.h"
#include "protocol/send/send_controller.h"

namespace zarvelo::protocol {

// The send sessions of the running program, made from the state container on first read:
// the registry-backed directory, the shared progress record and the supplied UI port. Its
// targets join the registry's busy peers so a running send is never pruned from under it.
// Supply it as `sendSessionsPortProvider` before `receiveRoutesProvider` is read, so the
// cancel route finds these sessions.
extern const core::Provider<SendController> sendControllerProvider;

} // namespace zarvelo::protocol

#pragma once

#include "core/peer_dtos.h"
#include "protocol/receive_controller.h"
#include "protocol/router.h"

#include <chrono>

namespace zarvelo::protocol {

// How long a pair request waits for the user's answer once the page is closed (or, without
// a window, at all); silence counts as no.
inline constexpr std::chrono::milliseconds kPairAnswerTimeout{300'000};

// The routes of the receive side. `self` is this device as the running server describes
// it (alias, fingerprint and port of the server); the handlers keep a copy and the
// controller must outlive them.
Handler pairHandler(ReceiveController &controller, core::RegisterDto self);
Handler preUploadHandler(ReceiveController &controller);
Handler uploadHandler(ReceiveController &controller);
Handler cancelHandler(ReceiveController &controller);

// Puts the four routes on the router: pair, pre-upload, upload and cancel.
void registerReceiveRoutes(Router &router, ReceiveController &controller,
                           const core::RegisterDto &self);

// The pairing request page's answer: sent on the open prompt, which it closes. Nothing
// when no prompt is open or it was already answered; never fails.
void answerPairPrompt(ServerStateNotifier &serverState, bool answer);

// Compares two secrets without letting the time taken tell how much of them matched.
bool constantTimeEquals(const QString &a, const QString &b);

} // namespace zarvelo::protocol

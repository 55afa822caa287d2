#pragma once

#include "core/notifier.h"
#include "core/server_state.h"

#include <optional>

namespace zarvelo::ui {

// The user's answer to the pairing request that waits: sent on the open prompt of the
// running server, which is then closed. Nothing when no prompt is open. Never throws.
void answerPairPrompt(const core::Notifier<std::optional<core::ServerState>> &server,
                      bool accepted);

} // namespace zarvelo::ui

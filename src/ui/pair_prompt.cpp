/*
 * Hands the user's decision to the waiting pairing handler; each check guards the dereference in
 * the next one.
 */
#include "ui/pair_prompt.h"

namespace zarvelo::ui {

void answerPairPrompt(const core::Notifier<std::optional<core::ServerState>> &server, bool accepted)
{
    const auto &state = server.state();
    if (!state || !state->pairResponseHandler || state->pairResponseHandler->isClosed())
        return;
    state->pairResponseHandler->send(accepted);
}

} // namespace zarvelo::ui

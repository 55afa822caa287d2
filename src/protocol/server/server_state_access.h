#pragma once

#include "core/notifier.h"
#include "core/server_state.h"
#include "core/state_container.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zarvelo::protocol {

// How the receiving side reads and changes the running server's state. The state is
// replaced whole on every change; a step that waited reads it again afterwards.
class ServerStateAccess
{
public:
    using StateNotifier = core::Notifier<std::optional<core::ServerState>>;

    ServerStateAccess(core::StateContainer &container, std::shared_ptr<StateNotifier> state)
        : m_container(container)
        , m_state(std::move(state))
    {}

    core::StateContainer &container() const { return m_container; }

    // The running server's state; throws while no server runs.
    const core::ServerState &state() const
    {
        if (!m_state->state())
            throw std::runtime_error("Server is not running");
        return *m_state->state();
    }

    const std::optional<core::ServerState> &stateOrNull() const { return m_state->state(); }

    // Replaces the state by `change(old state)`.
    void update(const std::function<
                std::optional<core::ServerState>(const std::optional<core::ServerState> &)> &change)
    {
        m_state->setState(change(m_state->state()));
    }

private:
    core::StateContainer &m_container;
    std::shared_ptr<StateNotifier> m_state;
};

} // namespace zarvelo::protocol

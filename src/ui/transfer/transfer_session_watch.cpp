/*
 * Reduces the server state or the map of send sessions to one flag. Both constructors read the
 * current state first and then listen; later states go through setPresent(), which signals only
 * when the flag flips.
 */
#include "ui/transfer/transfer_session_watch.h"

namespace zarvelo::ui::transfer {

namespace {

// An absent server state counts as no incoming session.
bool hasReceiveSession(const std::optional<core::ServerState> &server)
{
    return server && server->session.has_value();
}

} // namespace

TransferSessionWatch::TransferSessionWatch(core::Notifier<std::optional<core::ServerState>> &server,
                                           QObject *parent)
    : QObject(parent)
    , m_present(hasReceiveSession(server.state()))
{
    m_subscription = server.listen([this](const std::optional<core::ServerState> &state) {
        setPresent(hasReceiveSession(state));
    });
}

TransferSessionWatch::TransferSessionWatch(core::Notifier<SendSessionMap> *sends, QString sessionId,
                                           QObject *parent)
    : QObject(parent)
{
    if (!sends)
        return;
    m_present = sends->state().contains(sessionId);
    // The callback keeps its own copy of the id, since the parameter ends with the constructor.
    m_subscription = sends->listen([this, sessionId](const SendSessionMap &sessions) {
        setPresent(sessions.contains(sessionId));
    });
}

void TransferSessionWatch::setPresent(bool present)
{
    if (present == m_present)
        return;
    m_present = present;
    emit presentChanged();
}

} // namespace zarvelo::ui::transfer

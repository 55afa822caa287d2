#pragma once

#include "core/notifier.h"
#include "core/server_state.h"
#include "core/session_records.h"
#include "core/ordered_map.h"

#include <QObject>

#include <memory>
#include <optional>

namespace zarvelo::ui::transfer {

using SendSessionMap = core::OrderedMap<QString, core::SendSessionState>;

// Whether the transfer a cancel sheet asks about still exists: the one incoming session of
// the server, or the outgoing session with a given id. The sheet closes itself once it is
// gone, so a transfer that ends while the user reads the question is never "cancelled".
class TransferSessionWatch final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool present READ present NOTIFY presentChanged)

public:
    // The incoming session.
    TransferSessionWatch(core::Notifier<std::optional<core::ServerState>> &server,
                         QObject *parent = nullptr);
    // The outgoing session `sessionId`; without sessions to watch it is absent.
    TransferSessionWatch(core::Notifier<SendSessionMap> *sends, QString sessionId,
                         QObject *parent = nullptr);

    bool present() const { return m_present; }

Q_SIGNALS:
    void presentChanged();

private:
    void setPresent(bool present);

    bool m_present = false;
    core::Subscription m_subscription;
};

} // namespace zarvelo::ui::transfer

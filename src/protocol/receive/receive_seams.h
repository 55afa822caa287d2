#pragma once

#include "core/session_records.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace zarvelo::protocol {

// This device's outgoing sessions, as far as the cancel route needs them: a peer that
// receives from us may cancel our send to it. The send sessions' owner implements it.
class SendSessionsPort
{
public:
    virtual ~SendSessionsPort() = default;
    // The first send session whose remoteSessionId is `remoteSessionId`.
    virtual std::optional<core::SendSessionState>
    findByRemoteSessionId(const QString &remoteSessionId) const = 0;
    // Ends the send session with this device's own id as cancelled by its receiver.
    virtual QCoro::Task<> cancelSendByReceiver(QString sessionId) = 0;
};

// No send sessions at all: for a program part (or a test) that only receives.
class NoSendSessions final : public SendSessionsPort
{
public:
    std::optional<core::SendSessionState> findByRemoteSessionId(const QString &) const override
    {
        return std::nullopt;
    }
    QCoro::Task<> cancelSendByReceiver(QString) override { co_return; }
};

} // namespace zarvelo::protocol

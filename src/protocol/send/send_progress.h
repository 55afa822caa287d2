/*
 * Adapts the transfer progress notifier to the port the send sessions write to, passing each call
 * on unchanged, so that those sessions depend on the port alone.
 */
#pragma once

#include "protocol/send/send_ports.h"
#include "protocol/transfer/transfer_progress_notifier.h"

namespace zarvelo::protocol {

// The send sessions' progress, written into the shared progress record that the screens
// and the wake lock follow.
class SharedTransferProgress final : public TransferProgressPort
{
public:
    explicit SharedTransferProgress(TransferProgressNotifier &notifier)
        : m_notifier(notifier)
    {}

    void initTransferSizes(const QString &sessionId,
                           const core::OrderedMap<QString, qint64> &sizes) override
    {
        m_notifier.initTransferSizes(sessionId, sizes);
    }
    // Neither limited nor thinned out here: the upload code does the spacing of its reports before
    // it calls.
    void setFraction(const QString &sessionId, const QString &fileId, double fraction) override
    {
        m_notifier.setFraction(sessionId, fileId, fraction);
    }
    void setFileStatus(const QString &sessionId, const QString &fileId,
                       core::FileStatus status) override
    {
        m_notifier.setFileStatus(sessionId, fileId, status);
    }
    void removeTransferProgress(const QString &sessionId) override
    {
        m_notifier.removeTransferProgress(sessionId);
    }

private:
    // Not owned, so the notifier has to outlive this adapter; the provider keeps both in one tuple
    // for that reason.
    TransferProgressNotifier &m_notifier;
};

} // namespace zarvelo::protocol

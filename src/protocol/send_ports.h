#pragma once

#include "core/cross_file.h"
#include "core/device.h"
#include "core/favorite_device.h"
#include "core/ordered_map.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace zarvelo::protocol {

// What the send side asks of the window: dialogs it awaits and message bars. Every call
// is made only while `isMounted` holds; the window implements it, tests script it.
class SendUiPort
{
public:
    virtual ~SendUiPort() = default;

    virtual bool isMounted() const = 0;
    virtual void showInfoToast(const QString &text) = 0;
    virtual void showErrorToast(const QString &text) = 0;
    // The information bar about an empty selection, with an action that adds files.
    virtual void showNoFilesToast(const QString &text, const QString &addLabel) = 0;

    // The pairing notice sheet; true to go ahead.
    virtual QCoro::Task<bool> confirmPairing(QString title, QString message,
                                             QString buttonLabel) = 0;
    // The password prompt; none when dismissed.
    virtual QCoro::Task<std::optional<QString>> askPassword(QString title, bool pin,
                                                            bool repeated) = 0;
    // The overwrite question listing the conflicting names; none when dismissed.
    virtual QCoro::Task<std::optional<bool>> askOverwrite(QString message) = 0;
    // The cancel-transfer sheet of a running session; true to cancel it.
    virtual QCoro::Task<bool> askCancelTransfer(QString alias, QString sessionId) = 0;
    // The send summary; true when the user asked to clear the selection.
    virtual QCoro::Task<bool> showSendSummary(QString alias, int finished, int failed,
                                              qint64 totalBytes, qint64 durationMs) = 0;
};

// The favourites and the nearby-device registry, as the send side needs them.
class SendPeerDirectory
{
public:
    virtual ~SendPeerDirectory() = default;

    virtual std::optional<core::FavoriteDevice>
    favoriteByFingerprint(const QString &fingerprint) const = 0;
    // Replaces the favourite with that fingerprint, else appends it; stored when it returns.
    virtual QCoro::Task<void> addFavorite(core::FavoriteDevice favorite) = 0;
    // Asks the peer for its info again after a connection error: true when it answered
    // (and is registered), false when it is gone (and removed).
    virtual QCoro::Task<bool> recheckPeer(core::Device device) = 0;
    // The info request of the address lookup, with "announce" set; none on any failure.
    virtual QCoro::Task<std::optional<core::Device>> requestDeviceInfo(QString ip, int port) = 0;
};

// The shared record of transfer progress.
class TransferProgressPort
{
public:
    virtual ~TransferProgressPort() = default;

    virtual void initTransferSizes(const QString &sessionId,
                                   const core::OrderedMap<QString, qint64> &sizes) = 0;
    virtual void setFraction(const QString &sessionId, const QString &fileId, double fraction) = 0;
    virtual void setFileStatus(const QString &sessionId, const QString &fileId,
                               core::FileStatus status) = 0;
    virtual void removeTransferProgress(const QString &sessionId) = 0;
};

// The state of the address-lookup dialog while a lookup runs.
class AddressLookupDialog
{
public:
    virtual ~AddressLookupDialog() = default;

    virtual QString text() const = 0;
    virtual bool isMounted() const = 0;
    virtual void setBusy(bool busy) = 0;
    virtual void setFailed(bool failed) = 0;
    virtual void close() = 0;
};

} // namespace zarvelo::protocol

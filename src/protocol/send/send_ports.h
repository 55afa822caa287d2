#pragma once

#include "core/cross_file.h"
#include "core/device.h"
#include "core/favorite_device.h"
#include "core/ordered_map.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace zarvelo::protocol {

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

#pragma once

#include "core/enums.h"
#include "core/session_records.h"
#include "core/transfer_progress.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace zarvelo::ui {

// One running transfer as a device card shows it: the send to a target on the send page,
// the receive session in the inbox.
struct TransferSummary
{
    qint64 totalBytes = 0;
    qint64 transferredBytes = 0;
    // Bytes that count as safely done: a file still sending gives up its last chunk, which
    // may be in flight and resent.
    qint64 confirmedBytes = 0;
    int fileCount = 0;
    int doneCount = 0;
    int sendingCount = 0;
    std::optional<qint64> startTime;
    QString currentFileName;
    core::TransferDirection direction = core::TransferDirection::upload;

    bool operator==(const TransferSummary &) const = default;
};

// The card summary of an outgoing session: only files that hold an upload token and were
// not skipped count; none when no file counts yet. `progress` may be missing (no tick yet).
std::optional<TransferSummary> sendTransferSummary(const core::SendSessionState &session,
                                                   const core::TransferProgress *progress,
                                                   bool largeChunks);

// Done as a fraction 0..1 and as a whole percent 0..100; a progress entry may report more
// bytes than the total (a resent chunk), which must not overfill the bar.
double transferFraction(const TransferSummary &summary);
int transferPercent(const TransferSummary &summary);

// "Uploading 2 of 5 files", the file's own name for a single file, empty for none.
QString transferStatusText(const TransferSummary &summary);
// "~12s remaining" and the like; empty for the first three seconds and without speed.
QString timeRemainingText(const TransferSummary &summary, qint64 nowMillis);

// What the card's body shows, with the keys "status", "percent", "fraction", "remaining"
// and "sizes"; percent and sizes are empty when no file counts.
QVariantMap deviceCardSummary(const TransferSummary &summary, qint64 nowMillis);

} // namespace zarvelo::ui

#pragma once

#include "core/enums.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zarvelo::protocol {

// One file of an ended session as the statistics line counts it.
struct TransferStatEntry
{
    qint64 size = 0;
    core::FileStatus status = core::FileStatus::queue;
    bool counted() const { return status != core::FileStatus::skipped; }
};

// "512 B", "1.5 KiB", ... "2048.0 GiB": units of 1024, at most GiB, one decimal once divided.
QString formatByteSize(double bytes);

// The one "[STATS] ..." line of an ended send or receive session. `direction` is "send" or
// "receive", `reason` one of "finished", "finished-with-errors", "canceled-by-sender",
// "canceled-by-receiver"; times in milliseconds since the epoch.
QString formatTransferStats(const QString &peer, const QString &direction, qint64 endTime,
                            const std::vector<TransferStatEntry> &entries, const QString &reason,
                            std::optional<qint64> startTime);

} // namespace zarvelo::protocol

#pragma once

#include "core/enums.h"

#include <QString>

#include <optional>
#include <vector>

namespace zarvelo::protocol {

// One file of a session as the statistics line counts it.
struct TransferStatEntry
{
    qint64 size = 0;
    core::FileStatus status = core::FileStatus::queue;
    bool counted() const { return status != core::FileStatus::skipped; }
};

// "1023 B", "1.5 KiB", ... up to GiB, which larger sizes stay in.
QString formatByteSize(double bytes);

// The "[STATS] ..." line that every send and receive session leaves in the peer log.
QString formatTransferStats(const QString &peer, const QString &direction, qint64 endTime,
                            const std::vector<TransferStatEntry> &entries, const QString &reason,
                            std::optional<qint64> startTime);

} // namespace zarvelo::protocol

/*
 * Sums up the files of an ended session as one line of text. formatTransferStats tallies the
 * entries in a single pass and puts the byte amounts and the rate through formatByteSize, so they
 * share the same units.
 */
#include "protocol/transfer/transfer_stats.h"

#include <algorithm>
#include <cmath>

namespace zarvelo::protocol {

QString formatByteSize(double bytes)
{
    static const char *const units[] = {"B", "KiB", "MiB", "GiB"};
    int divisions = 0;
    // The limit of 3 keeps the index inside units; 1048576 takes two divisions and reads "1.0
    // MiB".
    while (bytes >= 1024.0 && divisions < 3) {
        bytes /= 1024.0;
        ++divisions;
    }
    const QString number = divisions == 0 ? QString::number(qint64(std::llround(bytes)))
                                          : QString::number(bytes, 'f', 1);
    return number + QLatin1Char(' ') + QLatin1String(units[divisions]);
}

QString formatTransferStats(const QString &peer, const QString &direction, qint64 endTime,
                            const std::vector<TransferStatEntry> &entries, const QString &reason,
                            std::optional<qint64> startTime)
{
    qint64 total = 0;
    qint64 done = 0;
    int ok = 0;
    int failed = 0;
    int skipped = 0;
    for (const TransferStatEntry &entry : entries) {
        if (entry.status == core::FileStatus::skipped) {
            ++skipped;
            continue;
        }
        // Every file that was not skipped weighs in the total, but one that neither finished nor
        // failed raises no count.
        total += entry.size;
        if (entry.status == core::FileStatus::finished) {
            ++ok;
            done += entry.size;
        } else if (entry.status == core::FileStatus::failed) {
            ++failed;
        }
    }
    constexpr qint64 kMaxDuration = qint64(1) << 62;
    // An end before the start, as after a clock change, gives 0 rather than a negative duration.
    const qint64 duration =
        startTime ? std::clamp<qint64>(endTime - *startTime, 0, kMaxDuration) : 0;
    // Below 1 ms the rate stays 0, which avoids dividing by zero. 5000 bytes in 2000 ms give 2500
    // bytes a second, shown as "2.4 KiB/s".
    const double rate = duration >= 1 ? double(done) * 1000.0 / double(duration) : 0.0;
    // Concatenated rather than QString::arg: a peer's alias may itself hold "%1".
    return QStringLiteral("[STATS] ") + direction + QLatin1Char(' ') + reason +
           QStringLiteral(" with ") + peer + QStringLiteral(": ") + formatByteSize(double(done)) +
           QLatin1Char('/') + formatByteSize(double(total)) + QStringLiteral(" transferred, ") +
           QString::number(ok) + QStringLiteral(" ok, ") + QString::number(failed) +
           QStringLiteral(" failed, ") + QString::number(skipped) + QStringLiteral(" skipped, ") +
           QString::number(duration) + QStringLiteral("ms, ") + formatByteSize(std::round(rate)) +
           QStringLiteral("/s");
}

} // namespace zarvelo::protocol

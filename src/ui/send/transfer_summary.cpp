/*
 * Condenses the files of a send session and their latest progress into one TransferSummary, then
 * turns such a summary into the texts and numbers of a card. Two byte counts run side by side:
 * transferredBytes drives the bar and the speed, confirmedBytes the time left. The helpers keep no
 * state and take the current time as an argument.
 */
#include "ui/send/transfer_summary.h"

#include "core/small_utils.h"
#include "i18n/current_texts.h"
#include "protocol/send/upload_tuning.h"

#include <algorithm>
#include <cmath>

namespace zarvelo::ui {

std::optional<TransferSummary> sendTransferSummary(const core::SendSessionState &session,
                                                   const core::TransferProgress *progress,
                                                   bool largeChunks)
{
    TransferSummary summary;
    qint64 sizes = 0;
    for (const auto &[id, file] : session.files) {
        if (!file.token || file.status == core::FileStatus::skipped)
            continue;
        ++summary.fileCount;
        sizes += file.file.size;
        // A failed file counts as done too, so the "n of m" text moves on past it.
        if (file.status == core::FileStatus::finished || file.status == core::FileStatus::failed)
            ++summary.doneCount;
        if (file.status == core::FileStatus::sending) {
            ++summary.sendingCount;
            // With several files sending at once, the first in the map's order gives the name.
            if (summary.currentFileName.isEmpty())
                summary.currentFileName = file.file.fileName;
        }
        double fraction = 0;
        if (progress) {
            // A file without an entry stays at 0, and the clamp keeps its confirmed bytes within
            // its size.
            if (auto known = progress->fractions.find(id); known != progress->fractions.end())
                fraction = std::clamp(known->second, 0.0, 1.0);
        }
        qint64 confirmed = std::llround(fraction * double(file.file.size));
        // With a chunk of 200, a 1000-byte file at 0.5 confirms 500 - 200 = 300 bytes; at 0.1 the
        // result is -100, which the max below lifts to 0.
        if (file.status == core::FileStatus::sending)
            confirmed -= protocol::uploadChunkSize(file.file.size, largeChunks);
        summary.confirmedBytes += std::max<qint64>(confirmed, 0);
    }
    if (summary.fileCount == 0)
        return std::nullopt;
    summary.totalBytes = progress ? progress->totalBytes : sizes;
    summary.transferredBytes = progress ? progress->transferredBytes : 0;
    summary.startTime = session.startTime;
    summary.direction = core::TransferDirection::upload;
    return summary;
}

double transferFraction(const TransferSummary &summary)
{
    // Empty files alone give a total of 0, which must not become a divisor.
    if (summary.totalBytes <= 0)
        return 0;
    return std::clamp(double(summary.transferredBytes) / double(summary.totalBytes), 0.0, 1.0);
}

int transferPercent(const TransferSummary &summary)
{
    // Rounds to nearest, so 399 of 400 bytes (99.75) already reads 100.
    return int(std::lround(100.0 * transferFraction(summary)));
}

QString transferStatusText(const TransferSummary &summary)
{
    if (summary.fileCount < 1)
        return {};
    // sendTransferSummary sets this name only while the file is sending, so the text is empty
    // before and after that.
    if (summary.fileCount == 1)
        return summary.currentFileName;
    // Files in flight count as reached: 2 done and 2 sending of 5 read as 4 of 5.
    const int current = std::min(summary.doneCount + summary.sendingCount, summary.fileCount);
    const auto texts = i18n::currentTexts();
    return summary.direction == core::TransferDirection::receive
        ? texts->progress().receivingFiles(current, summary.fileCount)
        : texts->progress().uploadingFiles(current, summary.fileCount);
}

QString timeRemainingText(const TransferSummary &summary, qint64 nowMillis)
{
    if (summary.fileCount <= 0)
        return {};
    // A missing start time or a clock set back counts as no time elapsed, which gives an empty
    // text below.
    const qint64 elapsed = summary.startTime ? std::max<qint64>(nowMillis - *summary.startTime, 0) : 0;
    if (elapsed <= 2999)
        return {};
    // Average bytes per second since the start: 4,000,000 bytes in 8000 ms are 500,000 per second,
    // so 10,000,000 bytes left take 20 seconds.
    const double speed = double(summary.transferredBytes) * 1000.0 / double(elapsed);
    if (speed <= 0)
        return {};
    const double left = double(std::max<qint64>(summary.totalBytes - summary.confirmedBytes, 0));
    const qint64 seconds = std::max<qint64>(std::llround(left / speed), 1);
    const auto texts = i18n::currentTexts();
    if (seconds < 60)
        return texts->progress().secondsRemaining(seconds);
    // The unit follows the seconds before rounding: 90 gives 2 minutes, 3599 gives 60 minutes and
    // 3600 gives 1 hour.
    if (seconds > 3599)
        return texts->progress().hoursRemaining(std::max<qint64>(std::llround(seconds / 3600.0), 1));
    return texts->progress().minutesRemaining(std::max<qint64>(std::llround(seconds / 60.0), 1));
}

QVariantMap deviceCardSummary(const TransferSummary &summary, qint64 nowMillis)
{
    const bool counted = summary.fileCount > 0;
    const auto texts = i18n::currentTexts();
    return {
        {QStringLiteral("status"), transferStatusText(summary)},
        {QStringLiteral("percent"),
         counted ? texts->progress().percent(transferPercent(summary)) : QString()},
        {QStringLiteral("fraction"), transferFraction(summary)},
        {QStringLiteral("remaining"), timeRemainingText(summary, nowMillis)},
        {QStringLiteral("sizes"),
         counted ? texts->progress().countOf(core::formatFileSize(summary.transferredBytes),
                                             core::formatFileSize(summary.totalBytes))
                 : QString()},
    };
}

} // namespace zarvelo::ui

/*
 * Builds the result lines of an upload from its counts, total bytes and duration. The speed comes
 * from bytesPerSecond() and goes through the same size formatter as the total, so both read alike.
 */
#include "ui/transfer/send_summary_text.h"

#include "core/small_utils.h"
#include "i18n/current_texts.h"
#include "ui/transfer/format_duration.h"

#include <limits>

namespace zarvelo::ui::transfer {

// The division drops the fraction: 1,000 bytes in 300 ms gives 3,333.
qint64 bytesPerSecond(qint64 bytes, qint64 durationMillis)
{
    if (durationMillis < 1 || bytes <= 0)
        return 0;
    // bytes × 1000 passes 64 bits for sizes above 9 PB: multiply in 128 bits.
    const __int128 speed = __int128(bytes) * 1000 / durationMillis;
    // A huge size over a short time can pass the qint64 range, so the result is capped before the
    // conversion.
    return speed > std::numeric_limits<qint64>::max() ? std::numeric_limits<qint64>::max()
                                                      : qint64(speed);
}

SendSummaryText sendSummaryText(const core::SendSummary &summary)
{
    const auto catalogue = i18n::currentTexts();
    const auto &texts = catalogue->uploadResults();
    SendSummaryText text;
    if (summary.finishedCount > 0)
        text.uploaded = texts.uploadedCount(summary.finishedCount);
    if (summary.failedCount > 0)
        text.failed = texts.failedCount(summary.failedCount);
    text.details = texts.sizeTimeSpeed(
        core::formatFileSize(summary.totalBytes), formatDuration(summary.durationMillis),
        core::formatFileSize(bytesPerSecond(summary.totalBytes, summary.durationMillis)));
    return text;
}

} // namespace zarvelo::ui::transfer

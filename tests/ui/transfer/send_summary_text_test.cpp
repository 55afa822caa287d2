/*
 * Checks the three texts made from a finished send, and the speed calculation behind them. The
 * first test feeds whole summaries through sendSummaryText, the second calls bytesPerSecond
 * directly for the edge cases that rounded text would hide.
 */
#include "ui/transfer/send_summary_text.h"

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::ui::transfer;

namespace {

TEST(SendSummaryText, CountsSizeTimeAndSpeedOfAFinishedUpload)
{
    struct Case
    {
        // The values are the alias, the files sent, the files failed, the bytes and the
        // milliseconds. For the first case 2'097'152 bytes in 4 s make 524'288 bytes per second,
        // shown as 512 KB/s.
        core::SendSummary summary;
        const char *uploaded;
        const char *failed;
        const char *details;
    };
    for (const Case &c : {
             Case{{"Phone", 1, 0, 2'097'152, 4'000},
                  "1 file uploaded successfully", "",
                  "Size: 2.0 MB\nTime: 4s\nSpeed: 512 KB/s"},
             // Only the failure line when nothing arrived.
             Case{{"Phone", 0, 3, 3'000, 1'500},
                  "", "3 files failed to upload",
                  "Size: 3 KB\nTime: 1s\nSpeed: 2 KB/s"},
             Case{{"Phone", 2, 1, 10, 0}, "2 files uploaded successfully",
                  "1 file failed to upload", "Size: 10 B\nTime: 0ms\nSpeed: 0 B/s"},
             // Sizes past 32 bits.
             Case{{"Phone", 5, 0, 200LL * 1024 * 1024 * 1024, 100'000},
                  "5 files uploaded successfully", "",
                  "Size: 200.0 GB\nTime: 1m 40s\nSpeed: 2.0 GB/s"},
         }) {
        const SendSummaryText text = sendSummaryText(c.summary);
        EXPECT_EQ(text.uploaded, QString::fromUtf8(c.uploaded)) << c.details;
        EXPECT_EQ(text.failed, QString::fromUtf8(c.failed)) << c.details;
        EXPECT_EQ(text.details, QString::fromUtf8(c.details));
    }
}

TEST(SendSummaryText, SpeedIsExactForEveryDurationAndSize)
{
    // A zero or negative duration gives speed 0 instead of a division by zero.
    EXPECT_EQ(bytesPerSecond(1000, 0), 0);
    EXPECT_EQ(bytesPerSecond(1000, -3), 0);
    EXPECT_EQ(bytesPerSecond(999, 1000), 999);
    EXPECT_EQ(bytesPerSecond(1, 3), 333);
    // Would overflow as bytes × 1000 in 64 bits.
    const qint64 huge = std::numeric_limits<qint64>::max() / 10;
    EXPECT_EQ(bytesPerSecond(huge, 1000), huge);
}

} // namespace

/*
 * Pins the exact text of byte sizes and of the one-line summary of a transfer. The summary's byte
 * sums, counts, duration and rate are all derived from the listed files and the two times passed
 * in. Those times are plain milliseconds, so the results do not depend on the clock.
 */
#include "protocol/transfer/transfer_stats.h"

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::protocol;
using core::FileStatus;

TEST(TransferStats, ByteSizesUseUnitsOf1024WithOneDecimalOnceDivided)
{
    // 1023 stays in whole bytes, while 1536 / 1024 gives 1.5. GiB is the largest unit, so 2048 of
    // them are not turned into a higher one.
    const std::vector<std::pair<double, const char *>> cases = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1536, "1.5 KiB"},
        {1024.0 * 1024 * 1024, "1.0 GiB"},
        {2048.0 * 1024 * 1024 * 1024, "2048.0 GiB"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(formatByteSize(bytes), QString::fromLatin1(text)) << bytes;
}

TEST(TransferStats, TheLineCountsFinishedFailedAndSkippedFilesAndTheRate)
{
    const qint64 start = 1'700'000'000'000;
    // 1572864 + 512000 = 2084864 bytes, about 1.99 MiB and shown as 2.0. Over 2 seconds that is
    // 1042432 bytes per second, or 1018.0 KiB/s.
    EXPECT_EQ(
        formatTransferStats(QStringLiteral("Office PC"), QStringLiteral("receive"), start + 2000,
                            {{1'572'864, FileStatus::finished}, {512'000, FileStatus::finished}},
                            QStringLiteral("finished"), start),
        QStringLiteral("[STATS] receive finished with Office PC: 2.0 MiB/2.0 MiB "
                       "transferred, 2 ok, 0 failed, 0 skipped, 2000ms, 1018.0 KiB/s"));

    // Skipped files count apart and add nothing to the total; failed ones add to the
    // total but not to what was done.
    EXPECT_EQ(
        formatTransferStats(
            QStringLiteral("Phone"), QStringLiteral("send"), start + 1000,
            {{1024, FileStatus::finished}, {1024, FileStatus::failed}, {4096, FileStatus::skipped}},
            QStringLiteral("finished-with-errors"), start),
        QStringLiteral("[STATS] send finished-with-errors with Phone: 1.0 KiB/2.0 KiB "
                       "transferred, 1 ok, 1 failed, 1 skipped, 1000ms, 1.0 KiB/s"));
}

TEST(TransferStats, ASessionWithoutStartTimeShowsNoDurationAndNoRate)
{
    // The `%1` in the name must come out unchanged and not be filled with a later value. The
    // queued file adds its 100 bytes to the total but to none of the three counts.
    EXPECT_EQ(formatTransferStats(QStringLiteral("%1 Laptop"), QStringLiteral("receive"), 5000,
                                  {{100, FileStatus::queue}}, QStringLiteral("canceled-by-sender"),
                                  std::nullopt),
              QStringLiteral("[STATS] receive canceled-by-sender with %1 Laptop: 0 B/100 B "
                             "transferred, 0 ok, 0 failed, 0 skipped, 0ms, 0 B/s"));
    // An end before the start is a clock step, not a negative duration.
    EXPECT_TRUE(formatTransferStats(QStringLiteral("P"), QStringLiteral("send"), 1000, {},
                                    QStringLiteral("finished"), 5000)
                    .endsWith(QStringLiteral(" 0ms, 0 B/s")));
}

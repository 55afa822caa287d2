/*
 * Tests how the state of a transfer is condensed into the figures and texts a card shows.
 * sendTransferSummary is run on sessions put together by sendingFile and session, with and without
 * progress, to check which files and bytes count. The later tests fill a TransferSummary by hand
 * and check percent, status, remaining time and card body at their limits.
 */
#include "ui/send/transfer_summary.h"

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::ui;

namespace {

constexpr qint64 MiB = 1024 * 1024;

// Without a token the file is left out of the summary, so the flag decides whether it counts.
core::SendingFile sendingFile(const QString &id, qint64 size, core::FileStatus status,
                              bool token = true)
{
    core::SendingFile file;
    file.file.id = id;
    file.file.fileName = id + ".bin";
    file.file.size = size;
    file.status = status;
    if (token)
        file.token = "t-" + id;
    return file;
}

// Files are keyed by id, so a repeated id would replace the earlier file and each test gives its
// files different ones.
core::SendSessionState session(std::initializer_list<core::SendingFile> files)
{
    core::SendSessionState state;
    state.sessionId = "s1";
    state.startTime = 1000;
    for (const auto &file : files)
        state.files.insert_or_assign(file.file.id, file);
    return state;
}

} // namespace

TEST(TransferSummary, OnlyFilesWithATokenThatWereNotSkippedCount)
{
    // When no file counts, the result is empty and not a summary full of zeros.
    EXPECT_FALSE(sendTransferSummary(session({sendingFile("a", 10, core::FileStatus::queue, false)}),
                                     nullptr, true));
    EXPECT_FALSE(sendTransferSummary(session({sendingFile("a", 10, core::FileStatus::skipped)}),
                                     nullptr, true));

    // e was skipped and f has no token, so a to d remain: 4 files and 10 + 20 + 30 + 40 = 100
    // bytes. A failed file is over as much as a finished one, which makes 2 done. Of the two being
    // sent, b comes first and gives the current name.
    const auto summary = sendTransferSummary(
        session({sendingFile("a", 10, core::FileStatus::finished),
                 sendingFile("b", 20, core::FileStatus::sending),
                 sendingFile("c", 30, core::FileStatus::sending),
                 sendingFile("d", 40, core::FileStatus::failed),
                 sendingFile("e", 50, core::FileStatus::skipped),
                 sendingFile("f", 60, core::FileStatus::queue, false)}),
        nullptr, true);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->fileCount, 4);
    EXPECT_EQ(summary->doneCount, 2);
    EXPECT_EQ(summary->sendingCount, 2);
    EXPECT_EQ(summary->currentFileName, "b.bin");
    // Without a progress entry: nothing transferred of the counted files' sizes.
    EXPECT_EQ(summary->totalBytes, 100);
    EXPECT_EQ(summary->transferredBytes, 0);
    EXPECT_EQ(summary->startTime, 1000);
}

TEST(TransferSummary, ASendingFileGivesUpItsChunkAtEachSizeBoundaryOfBothTunings)
{
    struct Case
    {
        qint64 size;
        bool largeChunks;
        qint64 chunk;
    };
    // Each pair of rows lies on both sides of a boundary: 1 MiB and 20 MiB with large chunks, 1
    // MiB and 10 MiB without. Both files report a fraction of 1.0, but only the finished one
    // counts in full. At exactly 1 MiB with large chunks the sending file gives 1048576 - 1048576
    // = 0, so just the finished file's 1048576 bytes are confirmed.
    const Case cases[] = {
        {MiB - 1, true, 524288},    {MiB, true, 1048576},      {20 * MiB - 1, true, 1048576},
        {20 * MiB, true, 1572864},  {MiB - 1, false, 131072},  {MiB, false, 262144},
        {10 * MiB - 1, false, 262144}, {10 * MiB, false, 524288},
    };
    for (const Case &c : cases) {
        core::TransferProgress progress;
        progress.fractions.insert_or_assign("a", 1.0);
        progress.fractions.insert_or_assign("b", 1.0);
        progress.totalBytes = 2 * c.size;
        const auto summary = sendTransferSummary(
            session({sendingFile("a", c.size, core::FileStatus::sending),
                     sendingFile("b", c.size, core::FileStatus::finished)}),
            &progress, c.largeChunks);
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->confirmedBytes, c.size + (c.size - c.chunk))
            << c.size << (c.largeChunks ? " large" : " small");
    }

    // A sending file that has not reached one chunk adds nothing (never a negative share).
    core::TransferProgress early;
    // A tenth of 1000 bytes is 100, far less than the chunk to be subtracted, so the share stops
    // at 0.
    early.fractions.insert_or_assign("a", 0.1);
    const auto summary = sendTransferSummary(
        session({sendingFile("a", 1000, core::FileStatus::sending)}), &early, true);
    EXPECT_EQ(summary->confirmedBytes, 0);
}

TEST(TransferSummary, PercentAndBarStayWithinTheirRange)
{
    struct Case
    {
        qint64 transferred;
        qint64 total;
        int percent;
        double fraction;
    };
    // 1 of 200 is 0.5 percent and rounds up to 1; 199 of 200 rounds to 100 while the bar stays at
    // 0.995. A total of 0 gives 0 instead of a division, and values below 0 or above the total are
    // held at the ends.
    const Case cases[] = {{0, 0, 0, 0.0},        {50, 0, 0, 0.0},      {1, 200, 1, 0.005},
                          {199, 200, 100, 0.995}, {300, 200, 100, 1.0}, {-5, 200, 0, 0.0}};
    for (const Case &c : cases) {
        TransferSummary summary;
        summary.fileCount = 2;
        summary.transferredBytes = c.transferred;
        summary.totalBytes = c.total;
        EXPECT_EQ(transferPercent(summary), c.percent) << c.transferred << "/" << c.total;
        EXPECT_DOUBLE_EQ(transferFraction(summary), c.fraction);
    }
}

TEST(TransferSummary, StatusNamesTheOneFileOrCountsTheFilesInItsDirection)
{
    TransferSummary summary;
    EXPECT_EQ(transferStatusText(summary), "");
    summary.fileCount = 1;
    summary.currentFileName = "movie.mp4";
    EXPECT_EQ(transferStatusText(summary), "movie.mp4");
    // The number shown is done plus sending, held at the file count: 3 + 1 still reads 3 of 3, and
    // 1 + 1 below reads 2 of 3.
    summary.fileCount = 3;
    summary.doneCount = 3;
    summary.sendingCount = 1;
    EXPECT_EQ(transferStatusText(summary), "Uploading 3 of 3 files");
    summary.doneCount = 1;
    summary.direction = core::TransferDirection::receive;
    EXPECT_EQ(transferStatusText(summary), "Receiving 2 of 3 files");
}

TEST(TransferSummary, TimeRemainingAtItsBoundaries)
{
    // 1000 bytes per second once 3 s have passed; the rest decides the text.
    struct Case
    {
        qint64 elapsed;
        qint64 transferred;
        qint64 left;
        const char *text;
    };
    // 3000 bytes in 3000 ms make 1000 bytes per second, so 59499 bytes left are 59 s, while 59500
    // round to 60 s and read as 1m. 3599 s round to 60m, and only 3600 s switch to hours; 5400 s
    // are 1.5 hours and round to 2h. Nothing left still shows 1s, and nothing transferred gives no
    // speed and no text.
    const Case cases[] = {
        {2999, 2999, 1000000, ""},
        {3000, 3000, 59000, "~59s remaining"},
        {3000, 3000, 59499, "~59s remaining"},
        {3000, 3000, 59500, "~1m remaining"},
        {3000, 3000, 60000, "~1m remaining"},
        {3000, 3000, 3599000, "~60m remaining"},
        {3000, 3000, 3600000, "~1h remaining"},
        {3000, 3000, 0, "~1s remaining"},
        {3000, 0, 5000, ""},
        {10000, 10000, 5400000, "~2h remaining"},
    };
    for (const Case &c : cases) {
        TransferSummary summary;
        summary.fileCount = 1;
        summary.startTime = 1000;
        summary.transferredBytes = c.transferred;
        summary.totalBytes = 10000000;
        // The rest is counted from the confirmed bytes, while the speed comes from the transferred
        // ones. That lets each row set the two independently.
        summary.confirmedBytes = summary.totalBytes - c.left;
        EXPECT_EQ(timeRemainingText(summary, 1000 + c.elapsed), c.text)
            << c.elapsed << " " << c.left;
    }
    TransferSummary none;
    none.startTime = 0;
    none.transferredBytes = 10;
    EXPECT_EQ(timeRemainingText(none, 100000), "");
}

TEST(TransferSummary, CardBodyOfASummaryWithoutCountedFilesShowsNoFigures)
{
    TransferSummary summary;
    summary.totalBytes = 2048;
    summary.transferredBytes = 1024;
    auto body = deviceCardSummary(summary, 0);
    EXPECT_EQ(body["percent"].toString(), "");
    EXPECT_EQ(body["sizes"].toString(), "");
    // The bytes stay as they were, 1024 of 2048; the file count alone brings the figures back.
    summary.fileCount = 2;
    body = deviceCardSummary(summary, 0);
    EXPECT_EQ(body["percent"].toString(), "50%");
    EXPECT_EQ(body["sizes"].toString(), "1 KB of 2 KB");
    EXPECT_DOUBLE_EQ(body["fraction"].toDouble(), 0.5);
}

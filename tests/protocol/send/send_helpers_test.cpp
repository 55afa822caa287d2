/*
 * Checks the small helpers around an upload: the text for sizes and results, the choice of chunk
 * size and worker count, the merging of blocks, the reading of a file in chunks, and the wording
 * of failures. No network is involved. Most tests walk a table of inputs and expected values,
 * while the streaming test writes a temporary file and pulls it back block by block until an empty
 * one arrives.
 */
#include "protocol/http/http_error.h"
#include "protocol/transfer/transfer_stats.h"
#include "protocol/send/send_errors.h"
#include "protocol/send/upload_tuning.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::protocol;

namespace {
constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;
} // namespace

TEST(TransferStats, SizesReadInBinaryUnitsUpToGiB)
{
    // 1536 / 1024 gives "1.5 KiB", while plain bytes carry no decimal. The last row is 2048 GiB,
    // which would be 2 TiB, and stays in GiB because that is the largest unit.
    const std::vector<std::pair<double, QString>> cases = {
        {0, "0 B"},        {1023, "1023 B"},       {1024, "1.0 KiB"},
        {1536, "1.5 KiB"}, {3.0 * MiB, "3.0 MiB"}, {2048.0 * 1024 * MiB, "2048.0 GiB"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(formatByteSize(bytes), text) << bytes;
}

// The second line sums 10 + 5 = 15 bytes: a file still sending belongs to the total but to none of
// the three counters. The peer name holds "%1" and must come out unchanged, which chained
// QString::arg calls could break by filling it with a later value.
TEST(TransferStats, TheLineCountsFinishedFailedAndSkippedFiles)
{
    using core::FileStatus;
    // The two files make 2084864 bytes, about 1.99 MiB, shown as 2.0. The time is 3000 - 1000 =
    // 2000 ms, so the speed is 1042432 B/s, or 1018.0 KiB/s.
    EXPECT_EQ(formatTransferStats("Office PC", "receive", 3000,
                                  {{1572864, FileStatus::finished}, {512000, FileStatus::finished}},
                                  "finished", 1000),
              "[STATS] receive finished with Office PC: 2.0 MiB/2.0 MiB transferred, 2 ok, "
              "0 failed, 0 skipped, 2000ms, 1018.0 KiB/s");
    // Skipped files count neither in the total nor as failures; no start time reads 0 ms.
    EXPECT_EQ(formatTransferStats(
                  "%1 peer", "send", 5000,
                  {{10, FileStatus::failed}, {99, FileStatus::skipped}, {5, FileStatus::sending}},
                  "canceled-by-sender", std::nullopt),
              "[STATS] send canceled-by-sender with %1 peer: 0 B/15 B transferred, 0 ok, "
              "1 failed, 1 skipped, 0ms, 0 B/s");
}

TEST(UploadTuning, ChunkSizesFollowTheFileSizeAndThePlatforms)
{
    struct Case
    {
        qint64 size;
        bool large;
        qint64 chunk;
    };
    // Rows one byte below a limit and exactly on it show that the limit belongs to the larger
    // step: with large chunks, 20 MiB - 1 still gives 1 MiB and 20 MiB gives 1536 KiB.
    const std::vector<Case> cases = {
        {1 * KiB, true, 512 * KiB}, {MiB - 1, true, 512 * KiB},   {MiB, true, MiB},
        {20 * MiB - 1, true, MiB},  {20 * MiB, true, 1536 * KiB}, {1 * KiB, false, 128 * KiB},
        {MiB, false, 256 * KiB},    {10 * MiB, false, 512 * KiB}, {70 * MiB, false, 512 * KiB},
    };
    for (const auto &c : cases)
        EXPECT_EQ(uploadChunkSize(c.size, c.large), c.chunk) << c.size << " " << c.large;
}

TEST(UploadTuning, WorkersDependOnTargetQueueAndLargeFiles)
{
    core::Device phone;
    phone.deviceType = core::DeviceType::android;
    core::Device desktop;
    desktop.deviceType = core::DeviceType::windows;
    const std::vector<qint64> mixed = {10 * MiB, 70 * MiB, 1 * KiB};

    const auto phoneTuning = uploadParallelism(phone, true);
    EXPECT_EQ(phoneTuning.parallelUploads, 3);
    // The phone gets no large chunks although the second argument allows them; the last check
    // shows that a desktop loses them when that argument is false.
    EXPECT_FALSE(phoneTuning.largeChunks);
    EXPECT_EQ(parallelUploadCount(phoneTuning, mixed), 2);
    // The file list can lower the worker count but not raise it: five tiny files still get the
    // phone's 3 workers, and the mixed list only 2.
    EXPECT_EQ(parallelUploadCount(phoneTuning, {1, 2, 3, 4, 5}), 3);

    const auto desktopTuning = uploadParallelism(desktop, true);
    EXPECT_EQ(parallelUploadCount(desktopTuning, mixed), 3);
    EXPECT_EQ(parallelUploadCount(desktopTuning, {1, 2, 3, 4, 5}), 4);
    EXPECT_EQ(parallelUploadCount(desktopTuning, {70 * MiB}), 1);
    EXPECT_EQ(parallelUploadCount(desktopTuning, {}), 0);
    EXPECT_FALSE(uploadParallelism(desktop, false).largeChunks);
}

TEST(UploadTuning, SmallBlocksAreMergedAndLargeOnesPassUnsplit)
{
    // The 4 is a minimum, not a maximum. "ab" and "c" make 3 bytes and wait, "de" brings them to 5
    // and "abcde" comes out whole.
    ChunkCoalescer coalescer(4);
    std::vector<QByteArray> out;
    for (const QByteArray block : {"ab", "c", "de", "123456", "x"}) {
        for (auto &ready : coalescer.push(block))
            out.push_back(ready);
    }
    // "x" is below the minimum and still held here, so without finish() the last byte would be
    // lost.
    if (auto rest = coalescer.finish())
        out.push_back(*rest);
    EXPECT_EQ(out, (std::vector<QByteArray>{"abcde", "123456", "x"}));
}

TEST(UploadTuning, AFileIsStreamedInChunksThatAddUpToItsBytes)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("data"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray content;
    for (int i = 0; i < 300000; ++i)
        content.append(char(i * 7));
    file.write(content);
    // Closing flushes QFile's buffer, so the source finds all 300000 bytes on disk.
    file.close();

    FileBodySource source(file.fileName(), 128 * KiB);
    ASSERT_TRUE(source.open());
    auto next = source.producer();
    QByteArray streamed;
    std::vector<qsizetype> sizes;
    for (;;) {
        auto task = next();
        QByteArray block = QCoro::waitFor(std::move(task));
        if (block.isEmpty())
            break;
        sizes.push_back(block.size());
        streamed += block;
    }
    EXPECT_EQ(streamed, content);
    // Two chunks of 131072 bytes leave 300000 - 262144 = 37856 for the last, which is passed on
    // short rather than padded.
    EXPECT_EQ(sizes, (std::vector<qsizetype>{128 * KiB, 128 * KiB, 300000 - 256 * KiB}));
}

TEST(UploadErrors, FailedRequestsDescribeThemselves)
{
    auto replyError = [](int status, QByteArray body) {
        ClientReply reply;
        reply.status = status;
        reply.body = body;
        return PeerReplyError(reply);
    };
    // A message with a code gives both in the brackets, and a JSON string or plain text serves as
    // the message itself. JSON without a message and an empty body fall back to the status alone.
    const std::vector<std::pair<PeerReplyError, QString>> cases = {
        {replyError(403, R"({"message":"Invalid token","code":"TOKEN_INVALID"})"),
         "[403/TOKEN_INVALID] Invalid token"},
        {replyError(403, R"({"message":"No permission"})"), "[403] No permission"},
        {replyError(400, R"("Bad")"), "[400] Bad"},
        {replyError(404, "Route not found"), "[404] Route not found"},
        {replyError(500, R"({"error":1})"), "Request failed with status 500"},
        {replyError(502, ""), "Request failed with status 502"},
    };
    for (const auto &[error, text] : cases)
        EXPECT_EQ(describeUploadError(error), text);
    EXPECT_EQ(describeUploadError(HttpError(HttpError::Kind::Timeout, "Timed out")), "Timed out");
}

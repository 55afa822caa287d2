/*
 * Checks how an upload body becomes a finished file, in the two steps of the saver:
 * writeUploadStream fills a temporary file, and writeReceivedFile moves it to its destination.
 * Bodies come from a fake that counts the pieces taken, and the writer underneath is the real one,
 * one that runs full, or one that only records calls. Failures are caught as exceptions and
 * compared by code and message. After a failed stream the folder must be empty, and after a failed
 * move an entry already at the destination must be unchanged.
 */
#include "core/settings_fakes.h"
#include "protocol/fake_request_body.h"
#include "protocol/receive/file_saver.h"
#include "protocol/receive/received_names.h"
#include "protocol/receive/upload_errors.h"
#include "support/await_task.h"
#include "support/private_tmpfs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zarvelo;
using protocol::ErrorCode;
using protocol::FileSaver;
using test::awaitTask;
using test::FakeRequestBody;

namespace {

const QString kSession(32, QChar('5'));

// The marker keeps a file that cannot be opened apart from one that is empty, so a comparison with
// empty content cannot pass by mistake.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A failed assertion returns from this helper only; the calling test is marked failed but runs on.
// The content is flushed when the QFile is destroyed at the end.
void write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Hidden entries are included, so a leftover whose name starts with a dot shows up, and sorting by
// name makes the list comparable.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Writes through the real file, but fails like a full disk once `limit` bytes are in.
class FullDiskWriter final : public protocol::FileWriter
{
public:
    explicit FullDiskWriter(qint64 limit)
        : m_limit(limit)
    {}
    void open(const QString &folder, const QString &path) override
    {
        m_path = path;
        m_inner->open(folder, path);
    }
    void write(const char *data, qint64 size) override
    {
        // The check comes before the inner write, so a piece that would pass the limit is refused
        // whole. With a limit of 5, a first piece of 10 bytes throws and nothing reaches the real
        // file.
        if (m_written + size > m_limit)
            throw protocol::FileSystemError("Cannot write to file", m_path, 28,
                                            "No space left on device");
        m_inner->write(data, size);
        // Counted only after the inner write returned, so a write that throws does not use up any
        // of the limit.
        m_written += size;
    }
    void sync() override { m_inner->sync(); }
    void close() override { m_inner->close(); }

private:
    std::unique_ptr<protocol::FileWriter> m_inner = protocol::makePosixFileWriter();
    QString m_path;
    qint64 m_limit;
    qint64 m_written = 0;
};

// Writes nothing; records what the saver asked of the file, in order (calls come from one
// pool thread at a time).
class RecordingWriter final : public protocol::FileWriter
{
public:
    // The list is shared with the test, which can still read it after the saver has destroyed its
    // writer.
    explicit RecordingWriter(std::shared_ptr<std::vector<std::string>> calls)
        : m_calls(std::move(calls))
    {}
    void open(const QString &, const QString &) override { m_calls->push_back("open"); }
    // Writes are summed and not logged. The sum then stamps the other calls, which shows how far
    // the stream had come at each of them.
    void write(const char *, qint64 size) override { m_written += size; }
    void sync() override { m_calls->push_back("sync"); }
    void startWriteBack(qint64 offset, qint64 length) override
    {
        m_calls->push_back(window("start", offset, length));
    }
    void awaitWriteBack(qint64 offset, qint64 length) override
    {
        m_calls->push_back(window("await", offset, length));
    }
    void close() override { m_calls->push_back("close after " + mib(m_written)); }

private:
    // Shifting by 20 bits gives whole MiB, rounded down: 67108864 becomes 64.
    static std::string mib(qint64 bytes) { return std::to_string(bytes >> 20); }
    // An entry reads "what offset+length at written", all in MiB. Starting the second window once
    // 128 MiB are in gives "start 64+64 at 128".
    std::string window(const char *what, qint64 offset, qint64 length)
    {
        return std::string(what) + ' ' + mib(offset) + '+' + mib(length) + " at " + mib(m_written);
    }
    std::shared_ptr<std::vector<std::string>> m_calls;
    qint64 m_written = 0;
};

// Holds one upload's folder, temporary path and progress reports. The order of the fields matters:
// temporary is built from root, which therefore has to be declared first. The folder is deleted
// with the object.
struct Upload
{
    QTemporaryDir root;
    QString temporary = protocol::temporaryUploadPath(root.filePath("a.bin"), kSession);
    std::vector<qint64> reports;

    // Waits for the stream to finish, so the references to the body and to this object stay valid
    // throughout. It returns the number of bytes stored, and a failure of the stream comes out as
    // an exception for failureOf to catch.
    qint64 run(
        FileSaver &saver, FakeRequestBody &body, qint64 size,
        std::function<bool()> cancelled = [] { return false; })
    {
        return awaitTask(saver.writeUploadStream(
            root.path(), temporary, size, std::move(cancelled),
            [this](qint64 bytes) { reports.push_back(bytes); }, body));
    }
};

// Runs the action and turns whatever it throws into the code and message. The description is made
// inside the handler, because current_exception is null outside it. An action that succeeds marks
// the test failed and yields an empty result, so the caller's comparisons still run.
protocol::WriteErrorInfo failureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (...) {
        return protocol::describeWriteError(std::current_exception());
    }
    ADD_FAILURE() << "expected a failure";
    return {};
}

} // namespace

TEST(FileSaver, smallAndLargePiecesLandInTheTemporaryFileInOrder)
{
    Upload upload;
    FileSaver saver;
    QByteArray expected;
    std::deque<QByteArray> pieces;
    // Forty pieces of 1000 to 1039 bytes make 40780 bytes, well below one buffer. Lengths and
    // letters vary, so a lost or swapped piece changes the content.
    for (int i = 0; i < 40; ++i)
        pieces.push_back(QByteArray(1000 + i, char('a' + i % 26)));
    // This piece alone is larger than two buffers and follows small ones that may still be waiting
    // in memory. Those have to be written first, and the tail after it, or the order breaks.
    pieces.push_back(QByteArray(int(FileSaver::kBufferLimit) * 2 + 7, 'L'));
    pieces.push_back(QByteArray("tail"));
    for (const auto &piece : pieces)
        expected += piece;
    FakeRequestBody body(pieces, expected.size());

    EXPECT_EQ(upload.run(saver, body, expected.size()), expected.size());
    EXPECT_EQ(contentOf(upload.temporary), expected);
    // Calling back() on an empty vector is undefined, so the test stops here if no progress was
    // reported.
    ASSERT_FALSE(upload.reports.empty());
    EXPECT_EQ(upload.reports.back(), expected.size());
}

TEST(FileSaver, eachFinished64MiBWindowStartsItsWriteBackAndWaitsForTheOneBefore)
{
    Upload upload;
    auto calls = std::make_shared<std::vector<std::string>>();
    // The saver gets its writer from this factory, which is how a test puts its own in place of
    // the real file.
    FileSaver saver([calls] { return std::make_unique<RecordingWriter>(calls); });
    // 200 pieces of 1 MiB that share one buffer: cheap to hold, written unchanged.
    const QByteArray mebibyte(int(FileSaver::kBufferLimit), 'w');
    FakeRequestBody body(std::deque<QByteArray>(200, mebibyte));
    // 200 MiB are three full windows and 8 MiB more. At 128 MiB the window at 64 is started before
    // the one at 0 is awaited, so the disk has work while the stream waits. The last 8 MiB do not
    // fill a window and get neither call.
    EXPECT_EQ(upload.run(saver, body, 200 * mebibyte.size()), 200 * mebibyte.size());
    // The kernel never holds more than two windows of this upload unwritten, and the stream
    // never stops for a whole flush.
    EXPECT_EQ(*calls, (std::vector<std::string>{"open", "start 0+64 at 64", "start 64+64 at 128",
                                                "await 0+64 at 128", "start 128+64 at 192",
                                                "await 64+64 at 192", "close after 200"}));
}

// The file must exist even without a byte, since the later move needs something to move. The
// single report of 0 still tells the listener that the upload is done.
TEST(FileSaver, anEmptyBodyMakesAnEmptyFileAndReportsOnce)
{
    Upload upload;
    FileSaver saver;
    FakeRequestBody body({}, 0);
    EXPECT_EQ(upload.run(saver, body, 0), 0);
    EXPECT_TRUE(QFileInfo(upload.temporary).isFile());
    EXPECT_EQ(QFileInfo(upload.temporary).size(), 0);
    EXPECT_EQ(upload.reports, std::vector<qint64>{0});
}

TEST(FileSaver, aBodyOfAnotherSizeIsRefusedAndLeavesNoTemporaryFile)
{
    struct Case
    {
        const char *what;
        std::deque<QByteArray> pieces;
        // Without a declared length the size can only be checked while the body is read, or at its
        // end.
        std::optional<std::uint64_t> declared;
        QString message;
        int piecesTaken;
    };
    const QByteArray k(1024, 'k');
    // All rows expect 2048 bytes. In the chunked row the sum goes 1024, 2048, 2049, so the third
    // piece is the first that proves the body too long, and the two after it are not taken.
    const Case cases[] = {
        // Refused from its declared length before a byte is stored.
        {"declared longer", {k, k, k}, 3072, "Size mismatch: expected 2048, got 3072", 0},
        // A chunked body stops at the piece that passes the size; the rest stays unread.
        {"chunked longer",
         {k, k, "x", k, k},
         std::nullopt,
         "Size mismatch: expected 2048, got 2049",
         3},
        {"shorter", {k}, std::nullopt, "Size mismatch: expected 2048, got 1024", 1},
    };
    for (const Case &c : cases) {
        Upload upload;
        FileSaver saver;
        FakeRequestBody body(c.pieces, c.declared);
        const auto info = failureOf([&] { upload.run(saver, body, 2048); });
        // The count of pieces taken is checked beside the message, because a saver that read the
        // whole body before refusing it would give the same error.
        EXPECT_EQ(info, (protocol::WriteErrorInfo{ErrorCode::SizeMismatch, c.message})) << c.what;
        EXPECT_EQ(body.taken, c.piecesTaken) << c.what;
        EXPECT_EQ(entriesOf(upload.root.path()), QStringList()) << c.what;
    }
}

TEST(FileSaver, aSessionEndedUnderTheUploadStopsItAtTheNextWrite)
{
    Upload upload;
    FileSaver saver;
    const QByteArray big(int(FileSaver::kBufferLimit), 'b');
    // Each piece fills a whole buffer, so the saver has to write during the stream and cannot hold
    // everything back until the end.
    FakeRequestBody body({big, big, big, big});
    int checks = 0;
    const auto info =
        failureOf([&] { upload.run(saver, body, 4 * big.size(), [&] { return ++checks > 2; }); });
    EXPECT_EQ(info, (protocol::WriteErrorInfo{ErrorCode::SessionInvalid, "Upload canceled"}));
    // An upper bound, because the number of checks made per piece is not fixed here. What counts
    // is that at least two of the four pieces stay unread.
    EXPECT_LE(body.taken, 2);
    EXPECT_EQ(entriesOf(upload.root.path()), QStringList());
}

TEST(FileSaver, aBrokenConnectionLeavesNoTemporaryFile)
{
    Upload upload;
    FileSaver saver;
    FakeRequestBody body({QByteArray(100, 'x')});
    // The body fails after its 100 bytes instead of simply ending. A plain end short of the 200
    // expected would be a SizeMismatch, so the WriteFailed below shows that the two are told
    // apart.
    body.breakAtEnd = true;
    const auto info = failureOf([&] { upload.run(saver, body, 200); });
    EXPECT_EQ(info.code, ErrorCode::WriteFailed);
    EXPECT_EQ(entriesOf(upload.root.path()), QStringList());
}

TEST(FileSaver, aWriterThatRunsOutOfSpaceGivesDiskFullAndLeavesNoTemporaryFile)
{
    Upload upload;
    // The body of 3 MiB is about twice the limit of 1,500,000 bytes, so the writer must throw
    // before the end, after some data is already in the real file.
    FileSaver saver([] { return std::make_unique<FullDiskWriter>(1'500'000); });
    const QByteArray big(int(FileSaver::kBufferLimit), 'f');
    FakeRequestBody body({big, big, big});
    // Created before the upload, so that a warning from the failed write or from the removal of
    // its file would be counted.
    test::LogCapture log;
    const auto info = failureOf([&] { upload.run(saver, body, 3 * big.size()); });
    EXPECT_EQ(info.code, ErrorCode::DiskFull);
    EXPECT_TRUE(info.message.contains("No space left on device")) << info.message.toStdString();
    EXPECT_EQ(entriesOf(upload.root.path()), QStringList());
    EXPECT_EQ(log.warnings(), 0);
}

TEST(FileSaver, aFullReceiveFolderGivesDiskFullAndLeavesNothingBehind)
{
    QTemporaryDir root;
    const QString inbox = root.filePath("inbox");
    ASSERT_TRUE(QDir().mkpath(inbox));
    // Here the file system itself reports the lack of space: 300,000 bytes cannot fit into 64 KiB,
    // which is 65,536. The folder has to exist before the macro is given it.
    ZARVELO_REQUIRE_TMPFS(inbox, "64k");
    FileSaver saver;
    const QString temporary = protocol::temporaryUploadPath(inbox + "/big.bin", kSession);
    FakeRequestBody body({QByteArray(300'000, 'z')});
    const auto info = failureOf([&] {
        awaitTask(saver.writeUploadStream(
            inbox, temporary, 300'000, [] { return false; }, [](qint64) {}, body));
    });
    EXPECT_EQ(info.code, ErrorCode::DiskFull) << info.message.toStdString();
    EXPECT_EQ(entriesOf(inbox), QStringList());
}

TEST(FileSaver, writeFailuresAreDescribedWithTheirCode)
{
    struct Case
    {
        std::exception_ptr failure;
        protocol::WriteErrorInfo expected;
    };
    using protocol::FileSystemError;
    // A full disk is recognised by the error number or by the text. 112 counts with an empty text
    // and 39 with a meaningless one, while 5 counts only through its words about disk space. 13
    // with "Permission denied" matches neither way and stays WriteFailed, and an exception of a
    // foreign type keeps its own message.
    const Case cases[] = {
        {std::make_exception_ptr(protocol::UploadError::destinationExists("/in/a.txt")),
         {ErrorCode::WriteFailed, "Destination already exists: /in/a.txt"}},
        {std::make_exception_ptr(protocol::UploadCanceled()),
         {ErrorCode::SessionInvalid, "Upload canceled"}},
        {std::make_exception_ptr(FileSystemError("Cannot write to file", "/in/a", 112, "")),
         {ErrorCode::DiskFull, "Cannot write to file, path = '/in/a' (OS error: , errno = 112)"}},
        {std::make_exception_ptr(FileSystemError("Cannot write", "/in/a", 39, "x")),
         {ErrorCode::DiskFull, "Cannot write, path = '/in/a' (OS error: x, errno = 39)"}},
        {std::make_exception_ptr(
             FileSystemError("Cannot write", "/a", 5, "There is not enough space on the disk")),
         {ErrorCode::DiskFull, "Cannot write, path = '/a' (OS error: There is not enough space on "
                               "the disk, errno = 5)"}},
        {std::make_exception_ptr(FileSystemError("Cannot write", "/a", 13, "Permission denied")),
         {ErrorCode::WriteFailed,
          "Cannot write, path = '/a' (OS error: Permission denied, errno = 13)"}},
        {std::make_exception_ptr(std::runtime_error("odd")), {ErrorCode::WriteFailed, "odd"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(protocol::describeWriteError(c.failure), c.expected)
            << c.expected.message.toStdString();
}

TEST(FileSaver, aFinishedFileMovesIntoPlace)
{
    QTemporaryDir root;
    FileSaver saver;
    const QString destination = root.filePath("a.txt");
    const QString temporary = protocol::temporaryUploadPath(destination, kSession);
    write(temporary, "new");
    // The third argument forbids overwriting, which makes no difference while the destination is
    // free.
    awaitTask(saver.writeReceivedFile(root.path(), destination, false, kSession, temporary));
    EXPECT_EQ(contentOf(destination), "new");
    // The listing shows hidden files too, so this also proves that the temporary name is gone.
    EXPECT_EQ(entriesOf(root.path()), QStringList{"a.txt"});
}

TEST(FileSaver, withoutOverwritingAnEntryThatAppearedAtTheDestinationIsKept)
{
    // Three attempts are made: a file in the way without overwriting, then a folder in the way
    // without and with it. Each has to be refused with the same message.
    for (bool folder : {false, true}) {
        QTemporaryDir root;
        FileSaver saver;
        const QString destination = root.filePath("a.txt");
        const QString temporary = protocol::temporaryUploadPath(destination, kSession);
        write(temporary, "new");
        if (folder)
            ASSERT_TRUE(QDir(root.path()).mkdir("a.txt"));
        else
            write(destination, "old");
        for (bool overwrite : {false, true}) {
            // Overwriting an existing file is allowed and has its own test. A folder is refused
            // even then, since replacing it could take its whole content along.
            if (overwrite && !folder)
                continue;
            const auto info = failureOf([&] {
                awaitTask(saver.writeReceivedFile(root.path(), destination, overwrite, kSession, temporary));
            });
            EXPECT_EQ(info,
                      (protocol::WriteErrorInfo{ErrorCode::WriteFailed,
                                                "Destination already exists: " + destination}));
        }
        if (!folder)
            EXPECT_EQ(contentOf(destination), "old");
        EXPECT_EQ(folder, QFileInfo(destination).isDir());
    }
}

TEST(FileSaver, overwritingReplacesTheOldFileAndLeavesNoBackup)
{
    QTemporaryDir root;
    FileSaver saver;
    const QString destination = root.filePath("a.txt");
    write(destination, "old");
    const QString temporary = protocol::temporaryUploadPath(destination, kSession);
    write(temporary, "brand new");
    awaitTask(saver.writeReceivedFile(root.path(), destination, true, kSession, temporary));
    EXPECT_EQ(contentOf(destination), "brand new");
    // The old file must not survive under another name, hidden or not, once the new one is in
    // place.
    EXPECT_EQ(entriesOf(root.path()), QStringList{"a.txt"});
}

TEST(FileSaver, anOverwriteWhoseNewFileCannotBeMovedPutsTheOldFileBack)
{
    QTemporaryDir root;
    FileSaver saver;
    const QString destination = root.filePath("a.txt");
    write(destination, "old");
    // The temporary file is gone (an outside clean-up, say): the final move fails.
    const QString temporary = protocol::temporaryUploadPath(destination, kSession);
    const auto info = failureOf(
        [&] { awaitTask(saver.writeReceivedFile(root.path(), destination, true, kSession, temporary)); });
    EXPECT_EQ(info.code, ErrorCode::WriteFailed);
    // A failed overwrite must not cost the user the old file: it has its content under its own
    // name again, and no second copy stays beside it.
    EXPECT_EQ(contentOf(destination), "old");
    EXPECT_EQ(entriesOf(root.path()), QStringList{"a.txt"});
}

TEST(FileSaver, aBodyOfAnySizeIsWholeInItsTemporaryFileBeforeTheMovePutsItInPlace)
{
    struct Case
    {
        const char *what;
        std::deque<QByteArray> pieces;
    };
    const QByteArray big(int(FileSaver::kBufferLimit), 'B');
    // The rows cover a body smaller than the buffer, one with no pieces at all, and one that
    // passes the buffer by a single byte.
    const Case cases[] = {
        {"small", {"one ", "two"}},
        {"empty", {}},
        {"one buffer and more", {big, "x"}},
    };
    for (const Case &c : cases) {
        QTemporaryDir root;
        FileSaver saver;
        QByteArray expected;
        for (const auto &piece : c.pieces)
            expected += piece;
        const QString destination = root.filePath("a.bin");
        const QString temporary = protocol::temporaryUploadPath(destination, kSession);
        FakeRequestBody body(c.pieces);
        EXPECT_EQ(awaitTask(saver.writeUploadStream(
                      root.path(), temporary, expected.size(), [] { return false; },
                      [](qint64) {}, body)),
                  expected.size())
            << c.what;
        // Checked between the two steps, because the move only puts the file in place and cannot
        // complete a body that is still partly in memory.
        EXPECT_EQ(contentOf(temporary), expected) << c.what;
        awaitTask(saver.writeReceivedFile(root.path(), destination, false, kSession, temporary));
        EXPECT_EQ(contentOf(destination), expected) << c.what;
        EXPECT_EQ(entriesOf(root.path()), QStringList{"a.bin"}) << c.what;
    }
}

TEST(FileSaver, aSmallBodyOfAnotherSizeOrOnAFullDiskLeavesNoFileBehind)
{
    QTemporaryDir root;
    const QString destination = root.filePath("a.bin");
    const QString temporary = protocol::temporaryUploadPath(destination, kSession);
    {
        // The block ends the first saver and body before the second pair uses the same temporary
        // path. That path must be free again by then, which the check at the end of the block
        // confirms.
        FileSaver saver;
        FakeRequestBody body({QByteArray(10, 's')});
        const auto info = failureOf([&] {
            awaitTask(saver.writeUploadStream(root.path(), temporary, 20, [] { return false; },
                                              [](qint64) {}, body));
        });
        EXPECT_EQ(info, (protocol::WriteErrorInfo{ErrorCode::SizeMismatch,
                                                  "Size mismatch: expected 20, got 10"}));
        EXPECT_TRUE(entriesOf(root.path()).isEmpty());
    }
    // The single piece of 10 bytes passes the limit of 5 at the first write, so the temporary file
    // may have been opened but holds nothing. It still has to be removed.
    FileSaver saver([] { return std::make_unique<FullDiskWriter>(5); });
    FakeRequestBody body({QByteArray(10, 'f')});
    const auto info = failureOf([&] {
        awaitTask(saver.writeUploadStream(root.path(), temporary, 10, [] { return false; },
                                          [](qint64) {}, body));
    });
    EXPECT_EQ(info.code, ErrorCode::DiskFull);
    EXPECT_TRUE(entriesOf(root.path()).isEmpty());
}

// A plain POSIX rename would silently replace the destination. Both files are read afterwards,
// because a refused move must leave the source usable as well.
TEST(FileSaver, movingNeverReplacesAnExistingFile)
{
    QTemporaryDir root;
    write(root.filePath("from"), "mine");
    write(root.filePath("to"), "theirs");
    const auto info =
        failureOf([&] { protocol::moveFile(root.filePath("from"), root.filePath("to")); });
    EXPECT_EQ(info.message, "Destination already exists: " + root.filePath("to"));
    EXPECT_EQ(contentOf(root.filePath("to")), "theirs");
    EXPECT_EQ(contentOf(root.filePath("from")), "mine");
}

TEST(FileSaver, movingToAnotherVolumeCopiesAndRemovesAHalfDoneCopy)
{
    QTemporaryDir root;
    const QString other = root.filePath("other");
    ASSERT_TRUE(QDir().mkpath(other));
    // A rename cannot cross file systems, so with a separate volume at the target the move has to
    // copy the file and then remove the source.
    ZARVELO_REQUIRE_TMPFS(other, "64k");
    write(root.filePath("small"), "small file");
    protocol::moveFile(root.filePath("small"), other + "/small");
    EXPECT_EQ(contentOf(other + "/small"), "small file");
    EXPECT_FALSE(QFile::exists(root.filePath("small")));

    // The copy needs 300,000 bytes on a volume of 65,536 and fails partway. The partial target
    // must be deleted, and the source may go only after a complete copy, so it is still whole
    // here.
    const QByteArray big(300'000, 'B');
    write(root.filePath("big"), big);
    const auto info = failureOf([&] { protocol::moveFile(root.filePath("big"), other + "/big"); });
    EXPECT_EQ(info.code, ErrorCode::DiskFull) << info.message.toStdString();
    EXPECT_FALSE(QFile::exists(other + "/big"));
    EXPECT_EQ(contentOf(root.filePath("big")), big);
}

/*
 * Checks that receiving and cleaning up stay inside the receive folder and touch only the
 * program's own temporary files. The first test puts a link to an outside folder below the inbox
 * and takes a file through name search, streaming, moving and the sweeps, then compares both
 * folders with what they held before. The second fills an inbox with names that match the
 * temporary pattern or narrowly miss it and runs the start-up sweep over them. Folder listings are
 * sorted relative paths, so a test can compare a whole tree at once.
 */
#include "core/settings_fakes.h"
#include "protocol/fake_request_body.h"
#include "protocol/receive/file_saver.h"
#include "protocol/receive/received_names.h"
#include "protocol/receive/upload_errors.h"
#include "support/await_task.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zarvelo;
using protocol::ErrorCode;
using protocol::FileSaver;
using test::awaitTask;

namespace {

const QString kSession(32, QChar('7'));

// Creates the parent folders first, so nested names such as "deep/er/..." need no preparation by
// the caller.
void write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every entry below `root` (links not followed), as relative paths.
QStringList entriesBelow(const QString &root)
{
    QStringList found;
    // System adds links whose target is missing, which would otherwise be left out of the list.
    // Without the FollowSymlinks flag a link is listed but not entered.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    found.sort();
    return found;
}

// Returns nothing when the action succeeds, so the caller has to assert that there is a value
// before reading the code from it.
std::optional<protocol::WriteErrorInfo> failureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (...) {
        return protocol::describeWriteError(std::current_exception());
    }
    return std::nullopt;
}

// A receive folder whose "sub" is a link to a folder outside it.
struct LinkedInbox
{
    // The two paths are built from root, which has to stay declared before them.
    QTemporaryDir root;
    QString inbox = root.filePath("inbox");
    QString outside = root.filePath("outside");

    LinkedInbox()
    {
        QDir().mkpath(inbox);
        QDir().mkpath(outside);
        // The first argument is the target and the second the new link, whose parent folder must
        // exist by now.
        QFile::link(outside, inbox + "/sub");
    }
};

} // namespace

TEST(FolderSafety, noStepOfAFileGoesThroughALinkBelowTheReceiveFolder)
{
    LinkedInbox f;
    FileSaver saver;
    // By its text this path lies below the inbox, but through the link it means "a.txt" in the
    // outside folder. Comparing path prefixes would not notice.
    const QString destination = f.inbox + "/sub/a.txt";
    const QString temporary = protocol::temporaryUploadPath(destination, kSession);
    const QString temporaryName = QFileInfo(temporary).fileName();
    // What an earlier step left outside, as if the folder had been swapped for the link
    // after it: the steps below must neither use nor remove it.
    write(f.outside + "/" + temporaryName, "earlier");
    write(f.outside + "/kept.txt", "theirs");
    // The session lists the file behind the link, so the sweep of its uploads is led straight to
    // the leftover outside.
    core::ReceiveSessionState session;
    session.sessionId = kSession;
    session.destinationDirectory = f.inbox;
    core::ReceivingFile file;
    file.file.id = "1";
    file.path = destination;
    session.files.insert_or_assign("1", file);

    const auto nameSearch = failureOf([&] {
        protocol::findFreeFileName("sub/new.txt", false, f.inbox, {});
    });
    ASSERT_TRUE(nameSearch);
    EXPECT_EQ(nameSearch->code, ErrorCode::WriteFailed) << nameSearch->message.toStdString();

    test::FakeRequestBody body({"data"});
    const auto stream = failureOf([&] {
        // The size of 4 matches "data" exactly, so the refusal cannot come from a wrong length.
        awaitTask(saver.writeUploadStream(
            f.inbox, f.inbox + "/sub/.b.txt." + kSession + "." + QString(32, 'b') + ".uploading", 4,
            [] { return false; }, [](qint64) {}, body));
    });
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->code, ErrorCode::WriteFailed);

    // Overwriting must not open a way through the link either, so both settings are tried.
    for (bool overwrite : {false, true}) {
        const auto move = failureOf([&] {
            awaitTask(saver.writeReceivedFile(f.inbox, destination, overwrite, kSession, temporary));
        });
        ASSERT_TRUE(move);
        EXPECT_EQ(move->code, ErrorCode::WriteFailed);
    }
    // The clean-up calls are not wrapped: meeting the link is no error for them, and an exception
    // here would fail the test. They simply must not remove anything.
    awaitTask(saver.deleteTemporaryFile(f.inbox, temporary));
    awaitTask(saver.sweepTemporaryUploads(session));
    awaitTask(saver.sweepStaleUploads(f.inbox));

    EXPECT_EQ(entriesBelow(f.outside), (QStringList{temporaryName, "kept.txt"}));
    EXPECT_EQ(contentOf(f.outside + "/" + temporaryName), "earlier");
    EXPECT_EQ(entriesBelow(f.inbox), QStringList{"sub"});
}

TEST(FolderSafety, theStartUpSweepRemovesExactlyThisProgramsTemporaryFiles)
{
    QTemporaryDir root;
    const QString inbox = root.filePath("inbox");
    const QString outside = root.filePath("outside");
    const QString hex(32, 'a');
    const QString other(32, 'c');
    const QString stale = ".movie.mkv." + hex + "." + other + ".uploading";
    // A temporary name is a dot, the file name, two identifiers of 32 lowercase hex digits and
    // ".uploading", joined by dots. The nested entry shows that the sweep also enters subfolders.
    const QStringList gone{stale, "deep/er/.a.txt." + other + "." + hex + ".uploading",
                           ".x." + hex + "." + hex + ".uploading"};
    const QStringList kept{
        "movie.mkv",
        "movie (old).mkv",
        ".movie.mkv." + hex + ".uploading",                          // one identifier only
        ".movie.mkv." + QString(32, 'A') + "." + hex + ".uploading", // not our hex
        "movie.mkv." + hex + "." + hex + ".uploading",               // not hidden
        ".movie.mkv." + hex + "." + hex + ".uploading.part",
    };
    for (const QString &name : gone + kept)
        write(inbox + "/" + name, "x");
    // A leftover behind a link is not this folder's to clean.
    write(outside + "/" + stale, "x");
    ASSERT_TRUE(QFile::link(outside, inbox + "/linked"));
    ASSERT_TRUE(QDir(inbox).mkdir(stale + ".d")); // a folder is never a temporary file

    FileSaver saver;
    test::LogCapture log;
    EXPECT_EQ(awaitTask(saver.sweepStaleUploads(inbox)), gone.size());
    QStringList expected = kept;
    // Only files are swept: the folders that held a removed file stay, even when empty, and so
    // does the link itself.
    expected << "deep" << "deep/er" << "linked" << stale + ".d";
    expected.sort();
    EXPECT_EQ(entriesBelow(inbox), expected);
    EXPECT_TRUE(QFile::exists(outside + "/" + stale));
    EXPECT_EQ(log.warnings(), 0);

    // A receive folder not made yet is nothing to sweep and nothing to warn about.
    EXPECT_EQ(awaitTask(saver.sweepStaleUploads(root.filePath("none"))), 0);
    EXPECT_EQ(log.warnings(), 0);
}

/*
 * These tests upload files over real TLS connections on loopback whose names or disk conditions
 * make saving hard, then compare the reply with what is on disk. Each test prepares the receive
 * folder first, opens a session that announces names and sizes, and then uploads with the tokens
 * from that session. The failure tests expect status 500 with a code for the cause, and look for
 * files left behind in the folder. Sessions, statistics and logs are read through the fixture,
 * which shares one receiver among all sessions of a test.
 */
#include "core/settings_fakes.h"
#include "protocol/receive_fixture.h"
#include "support/private_tmpfs.h"

#include <fcntl.h>
#include <unistd.h>

using namespace zarvelo;
using namespace zarvelo::protocol;
using namespace zarvelo::test;
using namespace zarvelo::test::receiving;
using namespace std::chrono_literals;

namespace {

// Where received files land on disk, uploaded through real sockets.
class ReceivedFiles : public ReceiveFixture
{
protected:
    // Entries below `root`, links not followed.
    static QStringList entriesBelow(const QString &root)
    {
        QStringList found;
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(root).relativeFilePath(it.next());
        found.sort();
        return found;
    }
};

} // namespace

TEST_F(ReceivedFiles, ANameThroughALinkInTheInboxIsRefusedAndWritesNothingOutside)
{
    QTemporaryDir home;
    QDir(home.path()).mkpath(".ssh");
    QDir(home.path()).mkpath(".config");
    QDir(home.path()).mkpath("dir");
    {
        QFile keys(home.filePath(".ssh/authorized_keys"));
        ASSERT_TRUE(keys.open(QIODevice::WriteOnly));
        keys.write("trusted key");
    }
    ASSERT_TRUE(QFile::link(home.path(), m_folder.filePath("home")));
    ASSERT_TRUE(QDir(m_folder.path()).mkpath("real"));
    ASSERT_TRUE(QFile::link(home.path(), m_folder.filePath("real/hop")));
    // The snapshot lists folders as well as files, so a folder made through a link, such as
    // `.config/autostart`, would show up too.
    const QStringList outsideBefore = entriesBelow(home.path());

    struct Case
    {
        std::string name;
        bool overwrite;
    };
    // The cases differ in what lies behind the link: an existing file that may be overwritten, a
    // folder that would first have to be made, and a link one level below a real folder.
    const Case cases[] = {
        {"home/.ssh/authorized_keys", true},
        {"home/.config/autostart/x.desktop", false},
        {"real/hop/dir/deeper.txt", false},
    };
    for (const Case &c : cases) {
        // "evil key" is exactly the 8 bytes announced, so a size mismatch cannot be the reason for
        // the failure.
        const OpenedSession opened = openSession({{"f1", c.name, 8}}, c.overwrite);
        const RawReply reply = upload(opened, "f1", "evil key");
        EXPECT_EQ(reply.status, 500) << c.name;
        EXPECT_EQ(codeOf(reply), "WRITE_FAILED") << c.name << ": " << reply.body.toStdString();
        // The failed file was the session's last: it ended, the next sender is not blocked.
        EXPECT_FALSE(session()) << c.name;
    }
    EXPECT_EQ(entriesBelow(home.path()), outsideBefore);
    // The comparison of entries covers names only; a rewrite in place would show only in the
    // content.
    QFile keys(home.filePath(".ssh/authorized_keys"));
    ASSERT_TRUE(keys.open(QIODevice::ReadOnly));
    EXPECT_EQ(keys.readAll(), "trusted key");
    // Only files are listed, so `real` and the links to folders do not count, while a leftover
    // temporary file would.
    EXPECT_EQ(folderEntries(), QStringList());
    EXPECT_EQ(statsLines().size(), 3);
}

TEST_F(ReceivedFiles, AFolderThatCannotBeMadeFailsTheFileAndEndsTheSession)
{
    writeExisting(QStringLiteral("photos"), "a file where the folder should go");
    const OpenedSession opened = openSession({{"f1", "photos/a.jpg", 3}});
    const RawReply reply = upload(opened, "f1", "jpg");
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(codeOf(reply), "WRITE_FAILED");
    EXPECT_TRUE(QString::fromStdString(messageOf(reply)).startsWith("Could not create folder"))
        << messageOf(reply);
    EXPECT_FALSE(session());
    // The progress entry has to go with the session, or the transfer would still look active.
    EXPECT_TRUE(m_progress.state().empty());
    EXPECT_TRUE(peerLog().filter("[TCP] Failed to save file photos/a.jpg: Could not create folder").size() == 1);
    EXPECT_EQ(statsLines(), QStringList{QStringLiteral(
                                "[STATS] receive finished-with-errors with Laptop: 0 B/3 B "
                                "transferred, 0 ok, 1 failed, 0 skipped, 0ms, 0 B/s")});
    // Another sender gets the place at once, not after the idle watchdog.
    openSession({{"f1", "b.txt", 1}});
}

TEST_F(ReceivedFiles, LongNamesAreShortenedToTheFileSystemsLimitKeepingTheirExtension)
{
    struct Case
    {
        const char *what;
        QString name;
        QString expectedStart;
    };
    QString emoji;
    for (int i = 0; i < 80; ++i)
        emoji += QString::fromUtf8("\xF0\x9F\x98\x80"); // four bytes each
    // The limit is 255 bytes, not characters, and ".txt" takes 4 of them. ASCII keeps 251
    // characters (251 + 4 = 255), CJK 83 of three bytes (249 + 4 = 253), emoji 62 of four bytes
    // (248 + 4 = 252). An emoji is two QChars, hence `left(2 * 62)`; a cut between the two would
    // break the character.
    const Case cases[] = {
        {"300 ASCII bytes", QString(296, 'a') + ".txt", QString(251, 'a')},
        {"150 CJK characters", QString(146, QChar(0x5199)) + ".txt", QString(83, QChar(0x5199))},
        {"80 emoji", emoji + ".txt", emoji.left(2 * 62)},
    };
    std::vector<OfferedFile> offered;
    int n = 0;
    for (const Case &c : cases)
        offered.push_back({"f" + std::to_string(++n), c.name.toStdString(), 4});
    const OpenedSession opened = openSession(offered);
    n = 0;
    for (const Case &c : cases) {
        const RawReply reply = upload(opened, "f" + std::to_string(++n), "data");
        EXPECT_EQ(reply.status, 200) << c.what << ": " << reply.body.toStdString();
    }
    const QStringList saved = folderEntries();
    ASSERT_EQ(saved.size(), 3) << saved.join(' ').toStdString();
    for (const Case &c : cases) {
        // Saved names come back sorted, not in the order offered. Each case repeats a different
        // character, so the prefix finds its own file.
        const auto found = std::find_if(saved.begin(), saved.end(), [&](const QString &name) {
            return name.startsWith(c.expectedStart);
        });
        ASSERT_NE(found, saved.end()) << c.what;
        EXPECT_TRUE(found->endsWith(".txt")) << c.what;
        EXPECT_LE(QFile::encodeName(*found).size(), 255) << c.what;
        // The lower bound catches a cut that takes too much: the shortest result expected is the
        // 252 bytes of the emoji name.
        EXPECT_GT(QFile::encodeName(*found).size(), 250) << c.what;
        EXPECT_EQ(readReceived(*found), "data") << c.what;
    }
    // A second file of the same long name takes a numbered name that fits too.
    const OpenedSession again = openSession({{"f1", cases[0].name.toStdString(), 4}});
    ASSERT_EQ(upload(again, "f1", "more").status, 200);
    // The number costs two more characters of the stem: 249 + 6 for "-2.txt" is again 255.
    const QString numbered = QString(249, 'a') + "-2.txt";
    EXPECT_EQ(readReceived(numbered), "more");
    EXPECT_EQ(m_history.state().front().fileName, numbered);
}

TEST_F(ReceivedFiles, AFileThatDoesNotFitOnTheDiskIsRefusedAsDiskFull)
{
    ZARVELO_REQUIRE_TMPFS(m_folder.path(), "64k");
    fillDisk(m_folder.filePath(QStringLiteral("fill")));
    // Each file needs just one byte, which is already too much on the full disk.
    const OpenedSession opened = openSession({{"f1", "one.txt", 1}, {"f2", "two.txt", 1}});
    const RawReply reply = upload(opened, "f1", "1");
    EXPECT_EQ(reply.status, 500) << reply.body.toStdString();
    EXPECT_EQ(codeOf(reply), "DISK_FULL") << reply.body.toStdString();
    // Only the filler is left, so the failed upload leaves no empty or partial file.
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("fill")});
}

TEST_F(ReceivedFiles, AnOverwrittenFileThatCannotBePutBackIsKeptWhereNoSweepFindsIt)
{
    writeExisting(QStringLiteral("report.pdf"), "the only copy");
    // Something takes the name between the backup and the move of the new file, so the
    // new file cannot go in and the old one cannot come back.
    m_fileSaver.setAfterBackupHook(
        [](const QString &destination) { QDir().mkdir(destination); });
    // The capture has to exist before the upload, because the messages checked below are written
    // while it fails.
    test::LogCapture log;
    const OpenedSession opened = openSession({{"f1", "report.pdf", 3}}, true);
    const RawReply reply = upload(opened, "f1", "new");
    EXPECT_EQ(reply.status, 500);
    EXPECT_FALSE(session());
    m_timers.advance(3s); // the late sweep
    runFor(100ms);

    const QString kept = m_folder.filePath("report (old).pdf");
    EXPECT_EQ(readReceived(QStringLiteral("report (old).pdf")), "the only copy");
    EXPECT_TRUE(log.allText().contains("Could not restore overwritten file"));
    EXPECT_TRUE(log.allText().contains("The replaced file is kept at " + kept));

    // Nor does a restart's sweep take it.
    awaitTask(m_fileSaver.sweepStaleUploads(m_folder.path()));
    EXPECT_EQ(readReceived(QStringLiteral("report (old).pdf")), "the only copy");
    // The folder that the hook made under `report.pdf` is not listed, since only files are. The
    // single entry therefore shows that no temporary file stayed behind.
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("report (old).pdf")});
}

/*
 * Exercises the steps that turn an offered name into a place on disk, without a server or a
 * network. A name is cleaned, a free destination is searched for against both the disk and the
 * paths already reserved, and a hidden temporary name is derived from that destination. The sweep
 * later finds leftovers by working back from a session's destinations and its id, so it depends on
 * the same naming rule as the temporary names. Tests that touch the disk work in a temporary
 * folder of their own.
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
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zarvelo;
using protocol::findFreeFileName;

namespace {

// A failed ASSERT leaves only this helper, not the test that called it, so the test goes on with
// the failure recorded.
void touch(const QString &path, const QByteArray &content = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// Every entry below `root`, as paths relative to it.
QStringList entriesBelow(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    found.sort();
    return found;
}

// Ids are numbered from "1" in the order of `paths`. A test that adds a file by hand needs another
// id, since insert_or_assign would replace the earlier entry.
core::ReceiveSessionState sessionWithPaths(const QString &sessionId, const QStringList &paths)
{
    core::ReceiveSessionState session;
    session.sessionId = sessionId;
    int n = 0;
    for (const QString &path : paths) {
        core::ReceivingFile file;
        file.file.id = QString::number(++n);
        file.path = path;
        session.files.insert_or_assign(file.file.id, file);
    }
    return session;
}

} // namespace

TEST(ReceivedNames, offeredNamesBecomeSafeNamesAndPaths)
{
    struct Case
    {
        QString (*operation)(const QString &);
        QString input;
        QString expected;
    };
    // Device names count without regard to case and up to the first dot, so "lpt9.tar.gz" is
    // changed but "COM10" is not. In paths a backslash separates like a slash, and ".." is dropped
    // rather than resolved: "a/../../../b" keeps its "a". A segment such as " .. " is not exactly
    // "..", so it is cleaned as a name and ends as "_". A path with nothing left becomes "file".
    const Case cases[] = {
        {protocol::sanitizeFileName, "a<b>.txt", "a_b_.txt"},
        {protocol::sanitizeFileName, "report. . .", "report"},
        {protocol::sanitizeFileName, "nul.txt", "_nul.txt"},
        {protocol::sanitizeFileName, "Com1", "_Com1"},
        {protocol::sanitizeFileName, "lpt9.tar.gz", "_lpt9.tar.gz"},
        {protocol::sanitizeFileName, "COM10", "COM10"},
        {protocol::sanitizeFileName, "...", "_"},
        {protocol::sanitizeFileName, "", "_"},
        {protocol::sanitizeFileName, QString("tab\there\nnew") + QChar(0) + "x", "tab_here_new_x"},
        {protocol::sanitizeFileName, "a:b|c?d*e\"f", "a_b_c_d_e_f"},
        {protocol::sanitizeFileName, "照片 2024.jpg", "照片 2024.jpg"},
        {protocol::sanitizeRelativePath, "..\\..\\secret\\x.txt", "secret/x.txt"},
        {protocol::sanitizeRelativePath, "/etc/x", "_/etc/x"},
        {protocol::sanitizeRelativePath, "C:\\Users\\a.txt", "C_/Users/a.txt"},
        {protocol::sanitizeRelativePath, "./.", "file"},
        {protocol::sanitizeRelativePath, "", "file"},
        {protocol::sanitizeRelativePath, "photos//2024/./a.jpg", "photos/2024/a.jpg"},
        {protocol::sanitizeRelativePath, "a/ .. /b", "a/_/b"},
        {protocol::sanitizeRelativePath, "a/../../../b", "a/b"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.operation(c.input), c.expected) << c.input.toStdString();
}

TEST(ReceivedNames, numberedNamesKeepTheExtensionInLowerCaseAndReplaceAnEarlierNumber)
{
    struct Case
    {
        QString name;
        int n;
        QString expected;
    };
    // Only the part after the last dot is the extension, so "archive.tar.gz" becomes
    // "archive.tar-3.gz". Only a number at the end of the stem is replaced: "a-b-12" gives
    // "a-b-10000", not "a-b-12-10000".
    const Case cases[] = {
        {"Photo.JPG", 2, "Photo-2.jpg"},
        {"report-3.pdf", 2, "report-2.pdf"},
        {"archive.tar.gz", 3, "archive.tar-3.gz"},
        {"README", 2, "README-2"},
        {"a-b-12", 10000, "a-b-10000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(protocol::numberedFileName(c.name, c.n), c.expected) << c.name.toStdString();
}

TEST(ReceivedNames, hostileNamesNeverLeadOutsideTheReceiveFolder)
{
    QTemporaryDir root;
    // The inbox sits one level below `root`, so a file that climbs out by one level still lands
    // where the listing at the end sees it.
    const QString folder = root.filePath("inbox");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString offered[] = {
        "../../x",
        "../outside.txt",
        "/etc/passwd",
        "//server/share/x",
        "C:\\Windows\\x.dll",
        "..\\..\\..\\x",
        "a/../../b",
        "..",
        QString("con\x01trol\x1f.txt"),
        "aux.txt",
        QString(4000, QChar('n')) + ".txt",
        "./../.../x",
    };
    protocol::FileSaver saver;
    const QString sessionId(32, QChar('9'));
    for (const QString &name : offered) {
        // The whole way of a received file: name, temporary file, move into place.
        QString destination;
        // The raw name goes in, so the search itself has to clean it. Nothing is reserved, but
        // earlier files are already on disk: "../../x" takes "x", and the later "..\\..\\..\\x"
        // has to take a number.
        try {
            destination = findFreeFileName(name, false, folder, {});
        } catch (const protocol::FileSystemError &) {
            continue;
        }
        // cleanPath resolves any ".." still in the path, which a plain prefix test would miss. The
        // added slash keeps a neighbour such as "inbox2" from passing as the inbox.
        EXPECT_TRUE(QDir::cleanPath(destination).startsWith(folder + '/'))
            << name.toStdString() << " -> " << destination.toStdString();
        const QString temporary = protocol::temporaryUploadPath(destination, sessionId);
        test::FakeRequestBody body({"content"});
        try {
            // 7 is the length of "content", so the size agrees with the body and only the name can
            // make the save fail.
            test::awaitTask(saver.writeUploadStream(
                folder, temporary, 7, [] { return false; }, [](qint64) {}, body));
            test::awaitTask(saver.writeReceivedFile(folder, destination, false, sessionId, temporary));
        } catch (const std::exception &) {
            // A name the disk cannot hold fails; what matters is where nothing went.
            protocol::deleteTemporaryFile(folder, temporary);
        }
    }
    const QStringList written = entriesBelow(root.path());
    // The pattern keeps each entry that does not start with "inbox", that is, whatever was written
    // beside the folder.
    EXPECT_EQ(written.filter(QRegularExpression("^(?!inbox)")), QStringList())
        << written.join(' ').toStdString();
    // Without this the test would also pass if every name had failed and nothing had been written.
    // Folders count as entries here, the inbox included.
    EXPECT_GE(written.size(), 10);
}

TEST(ReceivedNames, twoFilesOfOneNameGetTheNameAndItsSecondNumber)
{
    QTemporaryDir root;
    // The search returns a path but does not create the file, so a caller has to pass on the paths
    // it has already given out.
    const QString first = findFreeFileName("a.txt", false, root.path(), {});
    EXPECT_EQ(first, root.filePath("a.txt"));
    // The first is reserved but not yet on disk: the second must still not share it.
    const QString second = findFreeFileName("a.txt", false, root.path(), {first});
    EXPECT_EQ(second, root.filePath("a-2.txt"));

    touch(root.filePath("b.txt"));
    touch(root.filePath("b-2.txt"));
    // Here nothing is reserved, and the two files on disk alone push the number to 3.
    EXPECT_EQ(findFreeFileName("b.txt", false, root.path(), {}), root.filePath("b-3.txt"));
}

TEST(ReceivedNames, overwritingTakesTheNameOnceAndNumbersTheSessionsSecondFile)
{
    QTemporaryDir root;
    touch(root.filePath("a.txt"));
    const QString first = findFreeFileName("a.txt", true, root.path(), {});
    EXPECT_EQ(first, root.filePath("a.txt"));
    // Overwriting applies to files that were there before. A path reserved by the same session
    // stays taken, or its second file would replace its first.
    EXPECT_EQ(findFreeFileName("a.txt", true, root.path(), {first}), root.filePath("a-2.txt"));
}

TEST(ReceivedNames, aFolderWithTheTargetNameIsTakenEvenForOverwriting)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkdir("a.txt"));
    // A file cannot replace a folder, so the flag changes nothing. Both rounds get the same number
    // because the search leaves no file behind.
    for (bool overwrite : {false, true})
        EXPECT_EQ(findFreeFileName("a.txt", overwrite, root.path(), {}), root.filePath("a-2.txt"));
}

TEST(ReceivedNames, folderSegmentsAreCreatedUnderTheReceiveFolder)
{
    QTemporaryDir root;
    // The receive folder itself is made too when nothing was received before.
    const QString inbox = root.filePath("data/Inbox");
    EXPECT_EQ(findFreeFileName("photos/2024/a.jpg", false, inbox, {}),
              inbox + "/photos/2024/a.jpg");
    // The folders are made during the search, before any content exists.
    EXPECT_TRUE(QFileInfo(inbox + "/photos/2024").isDir());
}

TEST(ReceivedNames, aFileInThePlaceOfAFolderSegmentFailsWithAFileSystemError)
{
    QTemporaryDir root;
    touch(root.filePath("photos"));
    try {
        findFreeFileName("photos/a.jpg", false, root.path(), {});
        FAIL() << "expected a failure";
    } catch (const protocol::FileSystemError &error) {
        // The error names the segment that is in the way, not the file that was asked for.
        EXPECT_EQ(error.path(), root.filePath("photos"));
        EXPECT_NE(error.osCode(), 0);
    }
}

TEST(ReceivedNames, whenEveryNumberedNameIsTakenTheSearchFails)
{
    QTemporaryDir root;
    // The plain name and the numbers 2 to 10000 make 10000 taken names, exactly the limit of the
    // search. Reserving them gives the same result as 10000 files on disk; one gap would let the
    // search succeed.
    QSet<QString> reserved{root.filePath("a.txt")};
    for (int n = 2; n <= 10000; ++n)
        reserved.insert(root.filePath(QStringLiteral("a-%1.txt").arg(n)));
    try {
        findFreeFileName("a.txt", false, root.path(), reserved);
        FAIL() << "expected a failure";
    } catch (const protocol::FileSystemError &error) {
        EXPECT_EQ(error.message(), "Could not find an available file name after 10000 attempts");
        // The path reported is the one first wanted, not the last number tried.
        EXPECT_EQ(error.path(), root.filePath("a.txt"));
    }
}

TEST(ReceivedNames, temporaryNamesAreHiddenBesideTheDestinationAndNewEachTime)
{
    const QString sessionId(32, QChar('s'));
    const QString first = protocol::temporaryUploadPath("/inbox/sub/a.txt", sessionId);
    const QString second = protocol::temporaryUploadPath("/inbox/sub/a.txt", sessionId);
    // The parts are a leading dot, the destination's name, the session id, 32 hex digits and the
    // ending. The digits differ from call to call, so two attempts at one destination never write
    // to the same file.
    const QRegularExpression shape("^/inbox/sub/\\.a\\.txt\\.s{32}\\.[0-9a-f]{32}\\.uploading$");
    EXPECT_TRUE(shape.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(shape.match(second).hasMatch()) << second.toStdString();
    EXPECT_NE(first, second);
}

TEST(ReceivedNames, longAndCjkNamesGetTemporaryNamesWithinTheLimitThatTheSweepStillFinds)
{
    QTemporaryDir root;
    const QString sessionId(32, QChar('a'));
    // 80 three-byte characters: 240 bytes, a name the disk takes but not with the
    // temporary decorations around it.
    const QString names[] = {QString(80, QChar(0x5199)) + ".txt", QString(250, QChar('L'))};
    QStringList destinations;
    for (const QString &name : names) {
        const QString destination = root.filePath(name);
        destinations << destination;
        // Three dots, the 32-character id, 32 digits and ".uploading" add 77 bytes. The first name
        // has 244 bytes with its extension and would reach 321, so at most 178 bytes of the name
        // can stay.
        const QString temporary = protocol::temporaryUploadPath(destination, sessionId);
        const QString temporaryName = QFileInfo(temporary).fileName();
        EXPECT_LE(QFile::encodeName(temporaryName).size(), 255);
        EXPECT_TRUE(temporaryName.startsWith('.' + name.left(10)));
        EXPECT_TRUE(temporaryName.contains('.' + sessionId + '.'));
        EXPECT_TRUE(temporaryName.endsWith(".uploading"));
        touch(temporary);
        touch(destination);
    }
    // The sweep is given only the full destinations, so it has to shorten a name the same way as
    // temporaryUploadPath to recognise these files.
    protocol::sweepTemporaryUploads(sessionWithPaths(sessionId, destinations));
    QStringList left = entriesBelow(root.path());
    QStringList expected;
    for (const QString &name : names)
        expected << name;
    expected.sort();
    EXPECT_EQ(left, expected);
}

TEST(ReceivedNames, theSweepRemovesOnlyThisSessionsTemporaryFiles)
{
    QTemporaryDir root;
    const QString sessionId(32, QChar('1'));
    const QString otherSession(32, QChar('2'));
    ASSERT_TRUE(QDir(root.path()).mkpath("sub"));
    const QString a = root.filePath("a.txt");
    const QString b = root.filePath("sub/b.txt");
    touch(protocol::temporaryUploadPath(a, sessionId));
    // A second temporary file for the same destination, as two attempts would leave; the sweep has
    // to remove both.
    touch(protocol::temporaryUploadPath(a, sessionId));
    touch(protocol::temporaryUploadPath(b, sessionId));
    const QString others = protocol::temporaryUploadPath(a, otherSession);
    touch(others);
    // Name and session id match, but the ending does not.
    const QString notTemporary = root.filePath(".a.txt." + sessionId + ".keep");
    touch(notTemporary);
    // This one belongs to the session id, but `c.txt` is not among the session's destinations, so
    // it has to stay.
    const QString otherName = protocol::temporaryUploadPath(root.filePath("c.txt"), sessionId);
    touch(otherName);
    // The name fits in every part, but it is a folder, and the sweep removes files only.
    ASSERT_TRUE(
        QDir(root.path()).mkdir(QFileInfo(protocol::temporaryUploadPath(a, sessionId)).fileName()));

    // The two paths take the ids "1" and "2", which leaves "3" for the failed file.
    auto session = sessionWithPaths(sessionId, {a, b});
    core::ReceivingFile failed; // a failed file has no path and adds no folder
    failed.file.id = "3";
    session.files.insert_or_assign("3", failed);
    protocol::sweepTemporaryUploads(session);

    QStringList left = entriesBelow(root.path());
    EXPECT_EQ(left.filter(".uploading").size(), 3)
        << left.join(' ').toStdString(); // others, c.txt, the folder
    EXPECT_TRUE(QFile::exists(others));
    EXPECT_TRUE(QFile::exists(notTemporary));
    EXPECT_TRUE(QFile::exists(otherName));
    EXPECT_EQ(entriesBelow(root.filePath("sub")), QStringList());
}

TEST(ReceivedNames, aFolderThatCannotBeListedIsLoggedAndTheSweepGoesOn)
{
    QTemporaryDir root;
    const QString sessionId(32, QChar('1'));
    const QString kept = protocol::temporaryUploadPath(root.filePath("b.txt"), sessionId);
    touch(kept);
    test::LogCapture log;
    protocol::sweepTemporaryUploads(
        sessionWithPaths(sessionId, {root.filePath("gone/a.txt"), root.filePath("b.txt")}));
    EXPECT_FALSE(QFile::exists(kept));
    // Exactly one warning: the missing folder is reported, and the folder that could be listed
    // adds none.
    EXPECT_EQ(log.warnings(), 1);
    EXPECT_TRUE(
        log.allText().contains("Could not sweep temporary uploads in " + root.filePath("gone")));
}

TEST(ReceivedNames, destinationsOfASessionAreKeptApartFromPathsAlreadyChosen)
{
    QTemporaryDir root;
    // `a.txt` is not on disk; only the session's own record makes the name taken.
    core::ReceiveSessionState session = sessionWithPaths("s", {root.filePath("a.txt")});
    session.destinationDirectory = root.path();
    core::ReceivingFile next;
    next.file.id = "next";
    next.file.fileName = "../a.txt";
    // "../a.txt" is cleaned to "a.txt" and so collides with the path already chosen, which gives
    // number 2.
    next.desiredName = protocol::sanitizeRelativePath(next.file.fileName);
    EXPECT_EQ(protocol::resolveDestinationPath(next, session), root.filePath("a-2.txt"));
}

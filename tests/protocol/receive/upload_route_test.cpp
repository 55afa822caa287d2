/*
 * Drives the upload route through real TLS requests and follows a session from its first file to
 * its end. Each test opens a session, uses the returned tokens to upload, and checks the reply
 * together with the session state, the folder and the log. A session lasts until its last open
 * file is finished or failed, so several tests offer a second file just to keep the session
 * readable after the first. Time comes from a manual clock, which makes the durations and rates in
 * the statistics exact.
 */
#include "protocol/receive_fixture.h"

using namespace zarvelo;
using namespace zarvelo::protocol;
using namespace zarvelo::test;
using namespace zarvelo::test::receiving;
using namespace std::chrono_literals;

namespace {

class UploadRoute : public ReceiveFixture
{
protected:
    QStringList temporaryFiles() const
    {
        return folderEntries().filter(QStringLiteral(".uploading"));
    }
};

} // namespace

TEST_F(UploadRoute, ASessionOfTwoFilesIsSavedRecordedAndEndsWithItsStatistics)
{
    const QByteArray content(1536, 'x');
    const OpenedSession opened = openSession({{"f1", "notes/a.txt", 1536}, {"f2", "empty.txt", 0}});

    const RawReply first = upload(opened, "f1", content);
    EXPECT_EQ(first.status, 200) << first.body.toStdString();
    EXPECT_EQ(first.body, "{}");
    ASSERT_TRUE(session());
    EXPECT_EQ(session()->files.at(QStringLiteral("f1")).status, core::FileStatus::finished);
    // This has to be read while the second file is still open, because the progress entry
    // disappears when the session ends.
    EXPECT_EQ(m_progress.state().at(opened.sessionId).transferredBytes, 1536);

    // The clock moves between the two uploads, so the session lasts 2000ms, and 1536 bytes over
    // two seconds give the 768 B/s in the statistics.
    m_timers.advance(2s);
    const RawReply second = upload(opened, "f2", {});
    EXPECT_EQ(second.status, 200) << second.body.toStdString();

    EXPECT_EQ(folderEntries(),
              (QStringList{QStringLiteral("empty.txt"), QStringLiteral("notes/a.txt")}));
    EXPECT_EQ(readReceived(QStringLiteral("notes/a.txt")), content);
    EXPECT_EQ(statsLines(), QStringList{QStringLiteral(
                                "[STATS] receive finished with Laptop: 1.5 KiB/1.5 KiB "
                                "transferred, 2 ok, 0 failed, 0 skipped, 2000ms, 768 B/s")});
    EXPECT_TRUE(peerLog().contains(QStringLiteral("[TCP] Saving file notes/a.txt")));
    EXPECT_FALSE(session());
    EXPECT_TRUE(m_progress.state().empty());
    // The wake lock is handed to the progress notifier, so it should be free again once no
    // transfer is left there.
    EXPECT_FALSE(m_wakeLock->held);

    // The session's end writes the history at once, newest first.
    ASSERT_EQ(m_history.state().size(), 2u);
    EXPECT_EQ(m_history.state()[0].fileName, QStringLiteral("empty.txt"));
    EXPECT_EQ(m_history.state()[1].fileName, QStringLiteral("notes/a.txt"));
    EXPECT_FALSE(m_history.isDirty());

    // The toast may come after the reply, so the test lets the event loop run until it appears.
    ASSERT_TRUE(runUntil([&] { return !m_ui.infoToasts.isEmpty(); }));
    EXPECT_EQ(m_ui.infoToasts.last(), QStringLiteral("Laptop: Uploaded 2 files"));
    EXPECT_GE(m_ui.raiseCount, 1);
}

TEST_F(UploadRoute, FilesFinishedOutOfOrderEndTheSessionOnlyWithItsLastOpenFile)
{
    const OpenedSession opened =
        openSession({{"f1", "a.txt", 3}, {"f2", "b.txt", 3}, {"f3", "c.txt", 3}});
    // The last file offered goes first and the middle one stays open, so neither the position in
    // the list nor the last id may decide when the session ends.
    for (const char *id : {"f3", "f1"}) {
        EXPECT_EQ(upload(opened, id, "abc").status, 200) << id;
        ASSERT_TRUE(session()) << id;
        EXPECT_EQ(session()->status, core::SessionStatus::sending) << id;
    }
    // The statistics are written once for the whole session, not for each file.
    EXPECT_TRUE(statsLines().isEmpty());
    EXPECT_EQ(upload(opened, "f2", "abc").status, 200);
    EXPECT_FALSE(session());
    ASSERT_EQ(statsLines().size(), 1);
    EXPECT_TRUE(statsLines().first().contains(QStringLiteral("3 ok, 0 failed")))
        << statsLines().first().toStdString();
}

TEST_F(UploadRoute, RequestsThatDoNotMatchTheSessionAreRefused)
{
    const OpenedSession opened = openSession({{"f1", "a.txt", 1}, {"f2", "b.txt", 1}});
    // This uses up the token of `f1` for the "token used" case, while `f2` stays queued and keeps
    // the session alive.
    ASSERT_EQ(upload(opened, "f1", "1").status, 200);
    const std::string f2 = opened.tokens.at("f2");

    struct Case
    {
        const char *what;
        QByteArray target;
        QString from;
        int status;
        std::string message;
        const char *code;
    };
    // Each case departs from a valid upload of `f2` or `f1` in one respect, so the reply shows
    // which check refused it. The target without a token is written by hand because uploadTarget
    // always adds one. A wrong token, a used one and an unknown file get the same answer.
    const Case cases[] = {
        {"no token", "/vondex/talvic/upload?sessionId=" + opened.sessionId.toUtf8() + "&fileId=f2",
         QStringLiteral("127.0.0.1"), 400, "Missing parameters", "BAD_REQUEST"},
        {"another address", uploadTarget(opened.sessionId, "f2", f2), QStringLiteral("127.0.0.2"),
         403, "Invalid IP address: 127.0.0.2", "SESSION_INVALID"},
        {"another session", uploadTarget(QStringLiteral("other"), "f2", f2),
         QStringLiteral("127.0.0.1"), 403, "Invalid session id", "SESSION_INVALID"},
        {"token used", uploadTarget(opened.sessionId, "f1", opened.tokens.at("f1")),
         QStringLiteral("127.0.0.1"), 403, "Invalid token", "TOKEN_INVALID"},
        {"other file's token", uploadTarget(opened.sessionId, "f2", opened.tokens.at("f1")),
         QStringLiteral("127.0.0.1"), 403, "Invalid token", "TOKEN_INVALID"},
        {"unknown file", uploadTarget(opened.sessionId, "f3", f2), QStringLiteral("127.0.0.1"), 403,
         "Invalid token", "TOKEN_INVALID"},
    };
    for (const Case &c : cases) {
        const RawReply reply = post(c.target, "1", c.from);
        EXPECT_EQ(reply.status, c.status) << c.what;
        EXPECT_EQ(messageOf(reply), c.message) << c.what;
        EXPECT_EQ(codeOf(reply), c.code) << c.what;
    }
    // None of them touched the file still to come.
    EXPECT_EQ(session()->files.at(QStringLiteral("f2")).status, core::FileStatus::queue);
    // Some refused requests carried this very token; it still works, so a refusal does not use it
    // up.
    EXPECT_EQ(upload(opened, "f2", "2").status, 200);
}

TEST_F(UploadRoute, ABodyShorterThanAnnouncedFailsTheFileAndLeavesNoTemporaryFile)
{
    const OpenedSession opened = openSession({{"f1", "a.txt", 10}, {"f2", "b.txt", 2}});
    // The request declares the 4 bytes it really sends and is complete in itself; it falls short
    // only of the 10 bytes announced when the session was opened.
    const RawReply shortBody = upload(opened, "f1", "1234");
    EXPECT_EQ(shortBody.status, 500);
    EXPECT_EQ(messageOf(shortBody), "Size mismatch: expected 10, got 4");
    EXPECT_EQ(codeOf(shortBody), "SIZE_MISMATCH");
    EXPECT_TRUE(folderEntries().isEmpty());
    EXPECT_EQ(session()->files.at(QStringLiteral("f1")).status, core::FileStatus::failed);
    // A failed file has no path, so no later step can take it for a saved one.
    EXPECT_FALSE(session()->files.at(QStringLiteral("f1")).path);
    EXPECT_TRUE(peerLog().contains(
        QStringLiteral("[TCP] Failed to save file a.txt: Size mismatch: expected 10, got 4")));

    ASSERT_EQ(upload(opened, "f2", "ok").status, 200);
    // The total of 12 B is what was announced, 10 + 2. The 4 bytes that arrived for the failed
    // file do not count as transferred.
    EXPECT_EQ(statsLines(), QStringList{QStringLiteral(
                                "[STATS] receive finished-with-errors with Laptop: "
                                "2 B/12 B transferred, 1 ok, 1 failed, 0 skipped, 0ms, 0 B/s")});
    ASSERT_TRUE(runUntil([&] { return !m_ui.infoToasts.isEmpty(); }));
    EXPECT_EQ(m_ui.infoToasts.last(), QStringLiteral("Laptop: Uploaded 1 file"));
}

TEST_F(UploadRoute, ADeclaredLengthAboveTheSizeIsRefusedAtOnceAndTheConnectionClosed)
{
    const OpenedSession opened = openSession({{"f1", "a.txt", 4}, {"f2", "b.txt", 4}});

    // Only the head and a few bytes leave: the reply must not wait for the rest.
    auto declared = connect();
    declared->write(
        postHead(uploadTarget(opened.sessionId, "f1", opened.tokens.at("f1")), 1'000'000'000) +
        "12345678");
    const RawReply tooLong = declared->reply(5s);
    EXPECT_EQ(tooLong.status, 500);
    EXPECT_EQ(codeOf(tooLong), "SIZE_MISMATCH");
    // The rest of the declared body never arrives, so this connection could not carry another
    // request.
    EXPECT_TRUE(declared->waitForClose());

    // A chunked body stops being read once it passes the size.
    auto chunked = connect();
    // A length of -1 leaves out the content-length header, so the size cannot be judged from the
    // head. The one chunk holds 8 bytes against 4 announced, and the closing chunk is never sent:
    // the reply has to come before the body ends.
    chunked->write(postHead(uploadTarget(opened.sessionId, "f2", opened.tokens.at("f2")), -1,
                            "transfer-encoding: chunked\r\n") +
                   "8\r\n12345678\r\n");
    const RawReply chunkedReply = chunked->reply(5s);
    EXPECT_EQ(chunkedReply.status, 500);
    EXPECT_EQ(codeOf(chunkedReply), "SIZE_MISMATCH");
    EXPECT_TRUE(chunked->waitForClose());

    EXPECT_TRUE(folderEntries().isEmpty());
    // Both files have failed by now, which ends the session just as finished files would.
    EXPECT_FALSE(session());
    EXPECT_EQ(statsLines().size(), 1);
}

TEST_F(UploadRoute, ExistingFilesAreKeptOrReplacedAsTheSessionAllows)
{
    writeExisting(QStringLiteral("a.txt"), "old");

    // Not overwriting: the new file takes the next free name.
    const OpenedSession kept = openSession({{"f1", "a.txt", 3}}, false);
    // This was the session's only file, so its upload also ends the session and makes room for the
    // next one.
    ASSERT_EQ(upload(kept, "f1", "new").status, 200);
    EXPECT_EQ(readReceived(QStringLiteral("a.txt")), "old");
    EXPECT_EQ(readReceived(QStringLiteral("a-2.txt")), "new");

    // Overwriting: the old content is gone and nothing is left beside it.
    const OpenedSession replaced = openSession({{"f1", "a.txt", 5}}, true);
    ASSERT_EQ(upload(replaced, "f1", "newer").status, 200);
    EXPECT_EQ(readReceived(QStringLiteral("a.txt")), "newer");
    // `a-2.txt` is still there from the first session. A backup of the replaced file or a
    // temporary file would show up as a third entry.
    EXPECT_EQ(folderEntries(), (QStringList{QStringLiteral("a-2.txt"), QStringLiteral("a.txt")}));
}

TEST_F(UploadRoute, UploadsOfOneNameAtOnceGetNamesOfTheirOwn)
{
    const OpenedSession opened =
        openSession({{"f1", "a.txt", 3}, {"f2", "a.txt", 3}, {"f3", "a.txt", 3}});
    // All three arrive before any is claimed: each looks at the disk while the others do.
    std::vector<std::unique_ptr<PeerConnection>> callers;
    // Each body is the file's id and "!", which is 3 bytes and tells the contents apart later. No
    // reply is awaited inside this loop, or the uploads would run one after another.
    for (const char *id : {"f1", "f2", "f3"}) {
        callers.push_back(connect());
        callers.back()->write(
            postHead(uploadTarget(opened.sessionId, id, opened.tokens.at(id)), 3) + id + "!");
    }
    for (auto &caller : callers)
        EXPECT_EQ(caller->reply(5s).status, 200);

    // The names with numbers come first because "-" sorts before ".".
    EXPECT_EQ(folderEntries(), (QStringList{QStringLiteral("a-2.txt"), QStringLiteral("a-3.txt"),
                                            QStringLiteral("a.txt")}));
    QStringList contents;
    for (const QString name : {QStringLiteral("a.txt"), QStringLiteral("a-2.txt"),
                               QStringLiteral("a-3.txt")})
        contents << QString::fromLatin1(readReceived(name));
    // Which upload gets which name depends on timing, so only the set of contents is compared. A
    // lost or doubled content would show here.
    contents.sort();
    EXPECT_EQ(contents, (QStringList{QStringLiteral("f1!"), QStringLiteral("f2!"),
                                     QStringLiteral("f3!")}));
}

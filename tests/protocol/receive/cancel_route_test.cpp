/*
 * Cancels receive sessions from both ends and checks what each cancel leaves behind. A test opens
 * a session through the fixture, posts a cancel with a query and a caller address, then compares
 * the reply with the session, the statistics lines and the recorded send sessions. An id that is
 * not the open receive session's is looked up among our own sends instead, so one route serves
 * both directions. A cancel by the user here goes the other way: the controller ends the session
 * and posts the same route to the sender.
 */
#include "protocol/receive_fixture.h"

using namespace zarvelo;
using namespace zarvelo::protocol;
using namespace zarvelo::test;
using namespace zarvelo::test::receiving;
using namespace std::chrono_literals;

namespace {

class CancelRoute : public ReceiveFixture
{
protected:
    // The default address is the one the opened session belongs to, so a test passes another
    // address only to play a stranger.
    RawReply cancel(const QByteArray &query, const QString &from = QStringLiteral("127.0.0.1"))
    {
        return post("/vondex/talvic/cancel" + query, {}, from);
    }

    // The peer knows this send by remoteSessionId alone: a cancel carries "their-receive", while
    // the session to be stopped here is "our-send".
    core::SendSessionState sendTo(const QString &ip, core::SessionStatus status)
    {
        core::SendSessionState send;
        send.sessionId = QStringLiteral("our-send");
        send.remoteSessionId = QStringLiteral("their-receive");
        send.status = status;
        send.target.ip = ip;
        return send;
    }
};

} // namespace

TEST_F(CancelRoute, TheSenderCancelsItsSessionOnceWithOneStatisticsLine)
{
    const OpenedSession opened = openSession({{"f1", "a.txt", 5}});
    const RawReply reply = cancel("?sessionId=" + opened.sessionId.toUtf8());
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "{}");
    EXPECT_FALSE(session());
    // The file was announced but none of its 5 bytes were uploaded, hence 0 B/5 B and no file
    // counted as ok, failed or skipped.
    EXPECT_EQ(statsLines(),
              QStringList{QStringLiteral("[STATS] receive canceled-by-sender with Laptop: 0 B/5 B "
                                         "transferred, 0 ok, 0 failed, 0 skipped, 0ms, 0 B/s")});
    EXPECT_TRUE(m_progress.state().empty());
    // The toast need not be there when the reply is, so the test waits for it instead of looking
    // once.
    ASSERT_TRUE(runUntil(
        [&] { return m_ui.infoToasts.contains(QStringLiteral("Laptop: Upload canceled")); }));

    // The session is gone: a repeated cancel is refused without a code and logs nothing more.
    const RawReply again = cancel("?sessionId=" + opened.sessionId.toUtf8());
    EXPECT_EQ(again.status, 403);
    EXPECT_EQ(messageOf(again), "No permission");
    EXPECT_EQ(codeOf(again), "");
    EXPECT_EQ(statsLines().size(), 1);
}

TEST_F(CancelRoute, OnlyTheSenderMayCancelTheSessionByItsId)
{
    const OpenedSession opened = openSession({{"f1", "a.txt", 5}});
    struct Case
    {
        const char *what;
        QByteArray query;
        QString from;
    };
    // With the session still open, a wrong address or a missing id is refused with
    // SESSION_INVALID. An id that matches neither a receive nor a send gives the same 403 with an
    // empty code.
    const Case cases[] = {
        {"right id, other address", "?sessionId=" + opened.sessionId.toUtf8(),
         QStringLiteral("127.0.0.2")},
        {"no id", "", QStringLiteral("127.0.0.1")},
    };
    for (const Case &c : cases) {
        const RawReply reply = cancel(c.query, c.from);
        EXPECT_EQ(reply.status, 403) << c.what;
        EXPECT_EQ(messageOf(reply), "No permission") << c.what;
        EXPECT_EQ(codeOf(reply), "SESSION_INVALID") << c.what;
    }
    EXPECT_TRUE(session());
    EXPECT_TRUE(statsLines().isEmpty());
}

TEST_F(CancelRoute, AnotherIdFallsThroughToOurOwnSendSessions)
{
    openSession({{"f1", "a.txt", 5}});
    struct Case
    {
        const char *what;
        std::optional<core::SendSessionState> send;
        int status;
    };
    // A send is cancelled only if its remote id matches, the caller is its target and it is still
    // sending. The first three rows each fail on one of these, the last meets them all.
    const Case cases[] = {
        {"no such send", std::nullopt, 403},
        {"send to another peer", sendTo(QStringLiteral("127.0.0.9"), core::SessionStatus::sending),
         403},
        {"send not running", sendTo(QStringLiteral("127.0.0.1"), core::SessionStatus::finished),
         403},
        {"its receiver", sendTo(QStringLiteral("127.0.0.1"), core::SessionStatus::sending), 200},
    };
    for (const Case &c : cases) {
        // The sends are reset for each row but the cancelled list is not, so the single "our-send"
        // checked after the loop also proves that the refused rows cancelled nothing.
        m_sendSessions.sessions.clear();
        if (c.send)
            m_sendSessions.sessions.push_back(*c.send);
        const RawReply reply = cancel("?sessionId=their-receive");
        EXPECT_EQ(reply.status, c.status) << c.what;
        if (c.status == 403) {
            EXPECT_EQ(messageOf(reply), "No permission") << c.what;
            EXPECT_EQ(codeOf(reply), "") << c.what;
        }
    }
    EXPECT_EQ(m_sendSessions.cancelled, QStringList{QStringLiteral("our-send")});
    // The receive session was not the one meant and runs on.
    EXPECT_TRUE(session());
    EXPECT_TRUE(statsLines().isEmpty());
}

TEST_F(CancelRoute, AnUploadStreamingWhenTheSenderCancelsStopsWithUploadCanceled)
{
    const OpenedSession opened = openSession({{"f1", "big.bin", 4 * 1024 * 1024}});
    auto streaming = connect();
    // The head promises 4 MiB and only 2 MiB follow, so the upload cannot complete and is still
    // open when the cancel arrives on another connection.
    streaming->write(
        postHead(uploadTarget(opened.sessionId, "f1", opened.tokens.at("f1")), 4 * 1024 * 1024) +
        QByteArray(2 * 1024 * 1024, 'a'));
    // Cancelling before the file counts as sending would test an upload that has not begun. The
    // session is checked first because the lookup goes through it.
    ASSERT_TRUE(runUntil([&] {
        return session() &&
               session()->files.at(QStringLiteral("f1")).status == core::FileStatus::sending;
    }));

    EXPECT_EQ(cancel("?sessionId=" + opened.sessionId.toUtf8()).status, 200);
    streaming->write(QByteArray(2 * 1024 * 1024, 'b'));
    const RawReply stopped = streaming->reply();
    EXPECT_EQ(stopped.status, 500);
    EXPECT_EQ(messageOf(stopped), "Upload canceled");
    EXPECT_EQ(codeOf(stopped), "SESSION_INVALID");
    // The partial file may outlive the reply for a moment, so its removal is awaited too.
    ASSERT_TRUE(runUntil([&] { return folderEntries().isEmpty(); }));
    EXPECT_EQ(statsLines().size(), 1);
}

TEST_F(CancelRoute, TheUserHereCancelsTellsTheSenderAndWritesTheStatistics)
{
    const OpenedSession opened = openSession({{"f1", "a.txt", 5}});
    awaitTask(m_controller->cancelReceiveSession());

    EXPECT_FALSE(session());
    // Taking the front of an empty request list is undefined, so the test has to stop here if no
    // request comes.
    ASSERT_TRUE(runUntil([&] { return !m_senderClient->requests.empty(); }));
    const ClientRequest &told = m_senderClient->requests.front();
    EXPECT_EQ(told.method, "POST");
    EXPECT_EQ(told.host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(told.port, 53317);
    EXPECT_EQ(told.target, "/vondex/talvic/cancel?sessionId=" + opened.sessionId.toUtf8());
    // The call back to the sender is tied to the certificate it used: that fingerprint must be
    // among those expected at the very address and port called.
    EXPECT_TRUE(m_pins.expectedFingerprints(QStringLiteral("127.0.0.1"), 53317)
                    .contains(fingerprintOf(clientCertificate())));
    EXPECT_EQ(statsLines(), QStringList{QStringLiteral(
                                "[STATS] receive canceled-by-receiver with Laptop: 0 B/5 B "
                                "transferred, 0 ok, 0 failed, 0 skipped, 0ms, 0 B/s")});

    // Nothing left to cancel: nothing more is sent or written.
    awaitTask(m_controller->cancelReceiveSession());
    EXPECT_EQ(m_senderClient->requests.size(), 1u);
    EXPECT_EQ(statsLines().size(), 1);
}

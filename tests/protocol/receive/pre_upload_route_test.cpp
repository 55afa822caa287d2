/*
 * Checks the request that opens a receive session: the order of its refusals, the session and
 * tokens it creates, name conflicts, the idle timeout and the queue that runs session steps one
 * after another. A test builds a JSON body of offered files, sends it with preUpload or
 * openSession, and compares the reply with the session held by the controller. One session can run
 * at a time, so a test that opens several closes each before the next. Settings, favourites and
 * the receive folder are shared by the cases of a test and must be put back between them.
 */
#include "protocol/receive_fixture.h"

#include "core/password_hash.h"

#include <qcoro/qcorotimer.h>

using namespace zarvelo;
using namespace zarvelo::protocol;
using namespace zarvelo::test;
using namespace zarvelo::test::receiving;
using namespace std::chrono_literals;

namespace {

// Adds nothing to the fixture; TEST_F takes the suite name from the class, so these tests get a
// class of their own.
class PreUploadRoute : public ReceiveFixture
{
};

} // namespace

TEST_F(PreUploadRoute, ChecksRunInTheirOrderAndARefusalOpensNoSession)
{
    const auto one = preUploadBody({{"f1", "a.txt", 3}});
    // Works on a copy, so one stays without a password for the cases that need it missing.
    auto withPassword = [&](const char *hash) {
        auto body = one;
        body["passswordHash"] = hash;
        return body;
    };
    const std::string secretHash = core::hashPassword(QStringLiteral("secret")).toStdString();

    // The certificate defaults to the client's, so just the cases about certificates name one;
    // nullptr presents none.
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        nlohmann::json body;
        int status;
        const char *message;
        const TestCertificate *cert = &clientCertificate();
    };
    const std::vector<Case> cases = {
        {"not discoverable", [this] { m_discoverable = false; }, one, 404, "Not available"},
        {"not an object", [] {}, nlohmann::json::array(), 400, "Request body malformed"},
        {"negative size", [] {}, preUploadBody({{"f1", "a.txt", -1}}), 400,
         "Request body malformed"},
        {"fractional size", [] {},
         [&] {
             auto body = one;
             body["files"]["f1"]["size"] = 1.5;
             return body;
         }(),
         400, "Request body malformed"},
        {"unknown favourite", [] {}, preUploadBody({{"f1", "a.txt", 3}}, "nobody"), 401,
         "Unpaired devices"},
        {"remembered, never paired", [this] { laptop().pairId.reset(); }, one, 401,
         "Unpaired devices"},
        // An impostor with the right pair id learns nothing about the password or the
        // files here: the wrong password and a conflicting name make no difference.
        {"another certificate",
         [this] {
             m_settings.passwordHash = core::hashPassword(QStringLiteral("secret"));
             // This file stays in the folder for the cases that follow, since the loop resets the
             // settings and the favourite but not the disk.
             writeExisting(QStringLiteral("a.txt"), "old");
         },
         withPassword("wrong"), 403, "No permission to upload", &impostorCertificate()},
        {"no certificate", [] {}, one, 403, "No permission to upload", nullptr},
        {"uploads forbidden", [this] { laptop().allowUpload = false; }, one, 403,
         "No permission to upload"},
        {"no files", [] {}, preUploadBody({}), 400, "No files selected"},
        {"password missing",
         [this] { m_settings.passwordHash = core::hashPassword(QStringLiteral("secret")); }, one,
         423, "Password required"},
        {"PIN wrong",
         [this] {
             // The hash sent belongs to another password. passwordNum changes the message from a
             // password to a PIN, while the status stays 423.
             m_settings.passwordHash = core::hashPassword(QStringLiteral("1234"));
             m_settings.passwordNum = true;
         },
         withPassword(secretHash.c_str()), 423, "PIN required"},
    };
    for (const Case &c : cases) {
        // Undoes what an earlier arrange() changed, so that each case fails for its own reason
        // alone.
        m_discoverable = true;
        m_settings = {};
        m_favorites.list.resize(1);
        laptop().pairId = QStringLiteral("their-pair-id");
        laptop().allowUpload = true;
        c.arrange();
        const RawReply reply = preUpload(c.body, QStringLiteral("127.0.0.1"), c.cert);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body.toStdString();
        EXPECT_EQ(messageOf(reply), c.message) << c.what;
        EXPECT_EQ(codeOf(reply), "") << c.what;
        EXPECT_FALSE(session()) << c.what;
    }
    // Every request that got past the availability and rate checks was logged.
    EXPECT_EQ(peerLog().count(QStringLiteral("[TCP] Received /PRE-UPLOAD from 127.0.0.1")),
              qsizetype(cases.size() - 1));
    EXPECT_TRUE(m_progress.state().empty());

    // Removes the leftover conflict, so the password decides. passwordNum is still true from the
    // last case, yet the hash of a text password is accepted: the flag does not affect the
    // comparison.
    QFile::remove(QDir(m_folder.path()).filePath(QStringLiteral("a.txt")));
    m_settings.passwordHash = core::hashPassword(QStringLiteral("secret"));
    EXPECT_EQ(preUpload(withPassword(secretHash.c_str())).status, 200);
}

TEST_F(PreUploadRoute, OpensTheSessionWithOneTokenPerFileAndSanitisedNames)
{
    // The first name tries to climb out of the receive folder. Its leading ".." parts are dropped,
    // leaving etc/passwd below the folder, while the ordinary subfolders of the second name are
    // kept.
    auto body = preUploadBody({{"f1", "../../etc/passwd", 10}, {"f2", "photos/2024/b.jpg", 20}});
    const RawReply reply = preUpload(body);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    const auto answer = jsonOf(reply);

    const auto opened = session();
    ASSERT_TRUE(opened);
    EXPECT_EQ(answer["sessionId"], opened->sessionId.toStdString());
    EXPECT_EQ(opened->status, core::SessionStatus::sending);
    EXPECT_EQ(opened->sender.ip, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(opened->sender.port, 53317);
    EXPECT_EQ(opened->sender.alias, QStringLiteral("Laptop"));
    EXPECT_EQ(opened->destinationDirectory, m_folder.path());
    // The session already has the status sending, but its start time stays unset as long as no
    // file has arrived.
    EXPECT_FALSE(opened->startTime);
    ASSERT_EQ(opened->files.size(), 2u);
    EXPECT_EQ(opened->files.at(QStringLiteral("f1")).desiredName, QStringLiteral("etc/passwd"));
    EXPECT_EQ(opened->files.at(QStringLiteral("f2")).desiredName,
              QStringLiteral("photos/2024/b.jpg"));
    // The reply maps file ids to tokens. value() throws if a file was given none, which fails the
    // test.
    for (const auto &[id, file] : opened->files) {
        EXPECT_EQ(file.status, core::FileStatus::queue);
        EXPECT_EQ(answer["files"][id.toStdString()], file.token.value().toStdString());
    }
    EXPECT_NE(answer["files"]["f1"], answer["files"]["f2"]);

    EXPECT_TRUE(peerLog().contains(QStringLiteral(
        "[TCP] Confirming upload from Laptop, 127.0.0.1 of etc/passwd, photos/2024/b.jpg")));
    // The total is the sum of the offered sizes, 10 + 20, known before any data arrives.
    EXPECT_EQ(m_progress.state().at(opened->sessionId).totalBytes, 30);
    EXPECT_TRUE(m_wakeLock->held);
    // The reply may be here before the toast is, so the event loop runs until it shows.
    ASSERT_TRUE(runUntil([&] { return !m_ui.infoToasts.isEmpty(); }));
    EXPECT_EQ(m_ui.infoToasts, QStringList{QStringLiteral("Laptop: Upload started")});
    // Nothing was written yet.
    EXPECT_TRUE(folderEntries().isEmpty());
}

TEST_F(PreUploadRoute, ASecondSessionIsBlockedWhileOneRuns)
{
    openSession({{"f1", "a.txt", 1}});
    const QString first = session()->sessionId;
    const RawReply again = preUpload(preUploadBody({{"f9", "b.txt", 1}}));
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(messageOf(again), "Blocked by another session");
    // The refused request must neither replace nor end the running session.
    EXPECT_EQ(session()->sessionId, first);
}

TEST_F(PreUploadRoute, ExistingFilesAskTheSenderOnlyWhenTheFavouriteMayOverwrite)
{
    writeExisting(QStringLiteral("a.txt"), "old");
    writeExisting(QStringLiteral("sub/b.txt"), "old");
    QDir(m_folder.path()).mkpath(QStringLiteral("folder.txt")); // a folder is no conflict
    // Just f1 and f2 meet an existing file. The backslashes are read as folder separators, so
    // sub\b.txt finds sub/b.txt, and a missing folder such as gone means there is no conflict.
    const auto files = std::vector<OfferedFile>{
        {"f1", "a.txt", 1},    {"f2", "sub\\b.txt", 1},  {"f3", "folder.txt", 1},
        {"f4", "new.txt", 1},  {"f5", "sub\\new.txt", 1}, {"f6", "gone\\c.txt", 1}};

    // overwriteFiles has three states: left out means the sender has not been asked yet, which is
    // different from an answer of false.
    struct Case
    {
        bool allowOverwrite;
        std::optional<bool> overwriteFiles;
        int status;
        bool sessionOverwrites;
    };
    // Just the first case asks, because the favourite may overwrite and the sender has not chosen.
    // In the last one the sender wants to overwrite but the favourite may not, so the session
    // opens with overwriting off.
    const Case cases[] = {
        {true, std::nullopt, 428, false},  {true, false, 200, false}, {true, true, 200, true},
        {false, std::nullopt, 200, false}, {false, true, 200, false},
    };
    for (const Case &c : cases) {
        laptop().allowOverwrite = c.allowOverwrite;
        auto body = preUploadBody(files);
        if (c.overwriteFiles)
            body["overwriteFiles"] = *c.overwriteFiles;
        const RawReply reply = preUpload(body);
        const std::string label =
            std::string("allowOverwrite=") + (c.allowOverwrite ? "1" : "0") +
            " overwriteFiles=" + (c.overwriteFiles ? (*c.overwriteFiles ? "1" : "0") : "none");
        EXPECT_EQ(reply.status, c.status) << label;
        // The message lists the conflicting names one per line, with slashes. No session was
        // opened, so there is none to close.
        if (c.status == 428) {
            EXPECT_EQ(messageOf(reply), "a.txt\nsub/b.txt") << label;
            EXPECT_FALSE(session()) << label;
            continue;
        }
        ASSERT_TRUE(session()) << label;
        EXPECT_EQ(session()->overwriteFiles, c.sessionOverwrites) << label;
        // Without this the next case would get 409 for the session still running.
        awaitTask(m_controller->closeReceiveSession());
    }
}

TEST_F(PreUploadRoute, AnIdleSessionEndsWithinOneWatchdogTickAfterTwoMinutes)
{
    const OpenedSession opened = openSession({{"f1", "a.txt", 1}});
    // One second short of the two minutes, so the session must still be there.
    m_timers.advance(119s);
    runFor(50ms);
    ASSERT_TRUE(session());

    // 119 + 31 makes 150 seconds, which leaves 30 after the limit for the watchdog's next tick to
    // notice.
    m_timers.advance(31s);
    ASSERT_TRUE(runUntil([&] { return !session(); }));
    EXPECT_TRUE(
        peerLog().contains(QStringLiteral("[TCP] Receive session %1 timed out after inactivity")
                               .arg(opened.sessionId)));
    // A session that timed out writes no statistics, but its progress entry, wake lock and
    // watchdog are all released.
    EXPECT_TRUE(statsLines().isEmpty());
    EXPECT_TRUE(m_progress.state().empty());
    EXPECT_FALSE(m_wakeLock->held);
    EXPECT_FALSE(m_controller->watchdogRunning());

    // The token was valid when issued; once its session is gone the upload is refused before it
    // can write.
    const RawReply late = upload(opened, "f1", "x");
    EXPECT_EQ(late.status, 409);
    EXPECT_EQ(messageOf(late), "No session");
}

TEST_F(PreUploadRoute, TheSerialQueueRunsStepsInOrderAndSurvivesAFailingStep)
{
    QStringList order;
    // This step gives up control for 20 ms while the second is already queued, and then throws.
    // The exception goes to whoever awaits this task and must not stop the queue.
    auto failing = m_controller->runExclusive(
        [&](std::optional<core::ReceiveSessionState>) -> QCoro::Task<int> {
            order << QStringLiteral("first");
            co_await QCoro::sleepFor(20ms);
            throw std::runtime_error("step failed");
        });
    auto second = m_controller->runExclusive(
        [&](std::optional<core::ReceiveSessionState>) -> QCoro::Task<int> {
            order << QStringLiteral("second");
            co_return 2;
        });
    EXPECT_THROW(awaitTask(std::move(failing)), std::runtime_error);
    EXPECT_EQ(awaitTask(std::move(second)), 2);
    EXPECT_EQ(order, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

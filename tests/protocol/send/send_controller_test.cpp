/*
 * Drives SendController through whole sends against scripted peers and checks what goes out, what
 * the user sees and what is left behind. In the common path the long client answers the offer or
 * the pairing request, the transfer client answers the uploads, and the short client records
 * cancel calls. Each test scripts those answers on a SendRig, awaits sendPreUpload() or
 * startSend(), and then reads the recorded requests, dialogs and log lines. Several answer
 * callbacks also act on the controller or the clock, which lets a test step in at an exact point
 * of the exchange.
 */
#include "protocol/send/send_controller.h"
#include "protocol/send/send_progress.h"

#include "core/password_hash.h"
#include "protocol/http/http_error.h"
#include "protocol/send_fakes.h"
#include "support/async.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::test;
using core::Json;
using protocol::ClientReply;
using protocol::ClientRequest;

namespace {

// Shared by target() and favorite(), so both describe the same device; the pin check compares
// against it too.
const QString kFingerprint = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

core::Device target(core::DeviceType type = core::DeviceType::linux)
{
    return core::Device{QStringLiteral("10.0.0.2"), 49284,        kFingerprint,
                        QStringLiteral("Desk"),     std::nullopt, type};
}

// The alias and the edited alias differ, so an expected message shows which name was used:
// \"Office\" while offering, \"Desk\" in the pairing and upload messages. Passing no pair id gives
// a favourite that still has to be paired.
core::FavoriteDevice favorite(std::optional<QString> pairId = QStringLiteral("pair-1"))
{
    core::FavoriteDevice f;
    f.id = QStringLiteral("fav");
    f.fingerprint = kFingerprint;
    f.ip = QStringLiteral("10.0.0.2");
    f.port = 49284;
    f.alias = QStringLiteral("Desk");
    f.editedAlias = QStringLiteral("Office");
    f.pairId = pairId;
    return f;
}

core::CrossFile memoryFile(const QString &name, const QByteArray &bytes,
                           core::FileType type = core::FileType::other)
{
    core::CrossFile f;
    f.name = name;
    // Counted in bytes, not characters: \"héllo\" in UTF-8 has a size of 6.
    f.size = bytes.size();
    f.bytes = bytes;
    f.fileType = type;
    return f;
}

// Without a body argument the reply carries \"{}\", which still parses as JSON.
ClientReply reply(int status, const Json &body = Json::object())
{
    ClientReply r;
    r.status = status;
    r.body = QByteArray::fromStdString(body.dump());
    return r;
}

Json bodyOf(const ClientRequest &request)
{
    return Json::parse(request.body.toStdString());
}

// Accepts every offered file under one remote session.
ClientReply acceptAll(const ClientRequest &request)
{
    const Json offered = bodyOf(request)["files"];
    Json files = Json::object();
    for (const auto &[id, file] : offered.items())
        files[id] = "token-" + id;
    return reply(200, Json{{"sessionId", "remote-1"}, {"files", files}});
}

} // namespace

TEST(SendSession, OfferingToAFavouriteWithoutPairIdStartsPairingAndMakesNoSession)
{
    SendRig rig;
    // Answers the pairing request, the one request this test expects: a 403 there means that the
    // other user declined.
    rig.longClient->setAnswer([](const ClientRequest &) { return reply(403); });
    awaitTask(rig.controller.sendPreUpload(favorite(std::nullopt), {memoryFile("a.txt", "abc")},
                                           target()));
    // The offer itself never goes out, as there is no pair id to send with it.
    ASSERT_EQ(rig.longClient->requests.size(), 1u);
    EXPECT_EQ(rig.longClient->requests[0].target, "/vondex/talvic/pair");
    EXPECT_TRUE(rig.controller.state().empty());
    EXPECT_EQ(rig.ui.errors, QStringList{"Desk: Pairing request declined"});
}

// Four requests in a row: two get 423 and ask for a password, the third gets 428 and asks about
// overwriting, the fourth gets 204. Each question must lead to exactly one repeat that carries the
// answer.
TEST(SendSession, PasswordAndOverwriteQuestionsRepeatTheOfferWithTheUsersAnswers)
{
    SendRig rig;
    // Handed out in this order, one per password dialog.
    rig.ui.passwords = {QStringLiteral("wrong"), QStringLiteral("right")};
    rig.ui.overwrites = {false};
    // Every dialog outlives a pin; the next request must still go out pinned.
    rig.ui.duringDialog = [&] { rig.clock.advance(std::chrono::seconds(300)); };
    std::vector<bool> pinnedAtSend;
    int calls = 0;
    // Checks the pin while the request is being answered. Looking after the send would miss one
    // that had expired in between.
    rig.longClient->setAnswer([&](const ClientRequest &request) {
        pinnedAtSend.push_back(
            rig.pins.expectedFingerprints(request.host, request.port).contains(kFingerprint));
        switch (calls++) {
        case 0:
        case 1:
            return reply(423, Json{{"message", "Password required"}});
        case 2:
            return reply(428, Json{{"message", "a.txt\nb.txt"}});
        default:
            return reply(204);
        }
    });
    awaitTask(rig.controller.sendPreUpload(favorite(), {memoryFile("a.txt", "abc")}, target()));

    const auto &sent = rig.longClient->requests;
    ASSERT_EQ(sent.size(), 4u);
    // The first offer holds neither answer: the keys are left out, not sent empty.
    EXPECT_FALSE(bodyOf(sent[0]).contains("passswordHash"));
    EXPECT_FALSE(bodyOf(sent[0]).contains("overwriteFiles"));
    EXPECT_EQ(bodyOf(sent[1])["passswordHash"], core::hashPassword("wrong").toStdString());
    EXPECT_EQ(bodyOf(sent[2])["passswordHash"], core::hashPassword("right").toStdString());
    // The overwrite question has not been asked yet at this point.
    EXPECT_FALSE(bodyOf(sent[2]).contains("overwriteFiles"));
    // A \"no\" must be sent as an explicit false, which tells the receiver that the user has
    // decided.
    EXPECT_EQ(bodyOf(sent[3])["overwriteFiles"], false);
    EXPECT_EQ(bodyOf(sent[3])["pairId"], "pair-1");
    // The second dialog has another title and is flagged as a repeat, because the first password
    // was refused.
    EXPECT_EQ(rig.ui.passwordTitles,
              (QStringList{"Office is locked", "Incorrect password. Try again."}));
    EXPECT_EQ(rig.ui.passwordRepeats, (std::vector<bool>{false, true}));
    EXPECT_EQ(rig.ui.overwriteMessages, QStringList{"a.txt\nb.txt"});
    EXPECT_EQ(pinnedAtSend, (std::vector<bool>{true, true, true, true}));
    // 204: the session ends silently.
    EXPECT_TRUE(rig.controller.state().empty());
    EXPECT_TRUE(rig.ui.infos.isEmpty());
    EXPECT_TRUE(rig.ui.errors.isEmpty());
    EXPECT_FALSE(rig.logLines().join('\n').contains("[STATS]"));
}

// The rig's ui has no scripted answers, so both the password question and the overwrite question
// count as dismissed.
TEST(SendSession, ADismissedQuestionEndsTheSessionWithUploadCanceled)
{
    for (int status : {423, 428}) {
        SendRig rig;
        rig.settings.overwriteExisting = true;
        rig.longClient->setAnswer([&](const ClientRequest &) { return reply(status); });
        awaitTask(rig.controller.sendPreUpload(favorite(), {memoryFile("a", "x")}, target()));
        // With overwriteExisting on, the first offer already says true. A 428 in reply still leads
        // to the question instead of an automatic repeat.
        EXPECT_EQ(bodyOf(rig.longClient->requests[0])["overwriteFiles"], true);
        EXPECT_EQ(rig.longClient->requests.size(), 1u);
        EXPECT_EQ(rig.ui.infos, QStringList{"Upload canceled"}) << status;
        EXPECT_TRUE(rig.controller.state().empty());
    }
}

TEST(SendSession, RefusedOffersEndTheSessionWithTheirMessage)
{
    // One refused offer and the message it must give. `peerAnswersRecheck` sets whether the peer
    // responds when it is looked up again after a failed connection. An empty `error` means that
    // one message is required but its text is left open.
    struct Case
    {
        std::function<ClientReply(const ClientRequest &)> answer;
        bool peerAnswersRecheck;
        QString error;
    };
    // The two \"Connection refused\" cases differ only in the recheck: a silent peer is reported
    // as offline, while a peer that does answer gets the original error text.
    const std::vector<Case> cases = {
        {[](auto &) { return reply(403); }, false, "Office: Upload is not allowed"},
        {[](auto &) { return reply(409); }, false, "Office: Busy with another request"},
        {[](auto &) {
             return reply(500, Json{{"message", "Broken"}});
         },
         false, "[500] Broken"},
        {[](auto &) -> ClientReply {
             throw protocol::HttpError(protocol::HttpError::Kind::Connect, "Connection refused");
         },
         false, "Office is offline"},
        {[](auto &) -> ClientReply {
             throw protocol::HttpError(protocol::HttpError::Kind::Connect, "Connection refused");
         },
         true, "Connection refused"},
        {[](auto &) {
             // Accepted by status, but without a session id and with a number where the file
             // tokens belong, so reading the reply fails.
             return reply(200, Json{{"files", 3}});
         },
         false, ""},
    };
    for (const auto &c : cases) {
        SendRig rig;
        rig.directory.peerAnswers = c.peerAnswersRecheck;
        rig.longClient->setAnswer(c.answer);
        awaitTask(rig.controller.sendPreUpload(favorite(), {memoryFile("a", "x")}, target()));
        EXPECT_TRUE(rig.controller.state().empty());
        ASSERT_EQ(rig.ui.errors.size(), 1);
        if (!c.error.isEmpty()) {
            EXPECT_EQ(rig.ui.errors[0], c.error);
        }
        // None of these replies may let an upload start.
        EXPECT_TRUE(rig.transferClient->requests.empty());
    }
}

// The 401 refuses the offer, which ends the session with an error and then starts pairing. The 429
// is the answer to that pairing request.
TEST(SendSession, NotPairedRemovesTheSessionAndAsksToPairAgain)
{
    SendRig rig;
    rig.longClient->setAnswer([](const ClientRequest &request) {
        return request.target.endsWith("/pair") ? reply(429) : reply(401);
    });
    awaitTask(rig.controller.sendPreUpload(favorite(), {memoryFile("a", "x")}, target()));
    EXPECT_EQ(rig.ui.errors, QStringList{"Office: Devices are not paired"});
    // Pairing may go on after sendPreUpload() has returned, so the second request is waited for,
    // not expected at once.
    ASSERT_TRUE(runUntil([&] { return rig.longClient->requests.size() == 2; }));
    runUntil([&] { return rig.ui.infos.size() == 2; });
    EXPECT_EQ(rig.ui.infos.last(), "Waiting for user to approve your pairing request on Desk");
}

TEST(SendSession, AcceptedFilesAreUploadedAndTheRestSkipped)
{
    SendRig rig;
    rig.settings.uploadInfo = false;
    rig.longClient->setAnswer([](const ClientRequest &request) {
        const Json files = bodyOf(request)["files"];
        // Accepts one id out of the two offered; leaving a file out of the reply is how a receiver
        // skips it. The uploaded body below shows that this id belongs to a.txt.
        const std::string first = files.begin().key();
        return reply(200, Json{{"sessionId", "remote-1"}, {"files", {{first, "tok"}}}});
    });
    rig.transferClient->setAnswer([](const ClientRequest &) { return reply(200); });
    awaitTask(rig.controller.sendPreUpload(
        favorite(), {memoryFile("a.txt", "hello"), memoryFile("b.png", "pixels")}, target()));

    ASSERT_EQ(rig.transferClient->requests.size(), 1u);
    const auto &upload = rig.transferClient->requests[0];
    // The session id and the token come from the reply to the offer, and the token is the one
    // given for this file id.
    EXPECT_TRUE(upload.target.startsWith("/vondex/talvic/upload?sessionId=remote-1&fileId="));
    EXPECT_TRUE(upload.target.endsWith("&token=tok"));
    EXPECT_EQ(upload.body, "hello");
    // memoryFile() left the file type at `other`, yet the upload is still labelled as text.
    EXPECT_EQ(upload.headers[0].second, "text/plain");
    ASSERT_EQ(rig.progress.sizes.size(), 1u);
    // Progress covers the accepted file alone; the skipped one has no size entry.
    EXPECT_EQ(rig.progress.sizes.begin()->second.size(), 1u);
    EXPECT_TRUE(rig.progress.live.empty());
    EXPECT_TRUE(rig.controller.state().empty());
    EXPECT_EQ(rig.ui.infos, QStringList{"Uploaded to Desk"});
    const QStringList log = rig.logLines();
    // The total is the 5 bytes of \"hello\", without the 6 of the skipped \"pixels\". The manual
    // clock stands still, so the time is 0ms and the speed must come out as 0 B/s despite the zero
    // duration.
    EXPECT_TRUE(log.contains("[STATS] send finished with Desk: 5 B/5 B transferred, 1 ok, "
                             "0 failed, 1 skipped, 0ms, 0 B/s"))
        << log.join('\n').toStdString();
    EXPECT_EQ(log.last(), "[TCP] Uploading finished successfully");
}

TEST(SendSession, FailedUploadsEndWithErrorsAndTheirCount)
{
    SendRig rig;
    rig.settings.uploadInfo = false;
    rig.longClient->setAnswer(acceptAll);
    int n = 0;
    rig.transferClient->setAnswer([&](const ClientRequest &) {
        // Counts uploads as they arrive: the first and third fail and the second succeeds, giving
        // 1 B of 3 B, one ok and two failed. One failure must not stop the files after it.
        return ++n == 2 ? reply(200)
                        : reply(403, Json{{"message", "Invalid token"}, {"code", "TOKEN_INVALID"}});
    });
    awaitTask(rig.controller.sendPreUpload(
        favorite(), {memoryFile("a", "1"), memoryFile("b", "2"), memoryFile("c", "3")}, target()));
    // One message with the number of failed files, not one per file; the individual reasons go to
    // the log.
    EXPECT_EQ(rig.ui.errors, QStringList{"(2) Failed to upload to Desk"});
    const QString log = rig.logLines().join('\n');
    // The bracket joins the status and the code from the body. Without a code it holds the status
    // alone, as in \"[500] Broken\".
    EXPECT_TRUE(log.contains("[TCP] Error while uploading a: [403/TOKEN_INVALID] Invalid token"));
    EXPECT_TRUE(log.contains("[STATS] send finished-with-errors with Desk: 1 B/3 B transferred, "
                             "1 ok, 2 failed, 0 skipped"));
    EXPECT_TRUE(log.endsWith("[TCP] Uploading finished with errors"));
}

TEST(SendSession, TheSummaryClearsTheSelectionOnlyWhenItIsStillTheSentOne)
{
    for (bool changed : {false, true}) {
        SendRig rig;
        rig.ui.clearAfterSummary = true;
        const QList<core::CrossFile> picked{memoryFile("a", "1")};
        // startSend() is given just the target: the files come from this selection and the
        // favourite from the directory.
        rig.selection.setSelectedFiles(picked);
        rig.directory.favorites = {favorite()};
        rig.longClient->setAnswer([&](const ClientRequest &request) {
            // Adds a file while the offer is being answered, so the selection no longer equals
            // what is being sent.
            if (changed)
                rig.selection.addSelectedFiles({memoryFile("late", "2")});
            return acceptAll(request);
        });
        rig.transferClient->setAnswer([](const ClientRequest &) { return reply(200); });
        awaitTask(rig.controller.startSend(target()));
        EXPECT_EQ(rig.ui.summaries, 1);
        // A changed selection is kept whole, so the file added late is not lost although the user
        // asked to clear.
        EXPECT_EQ(rig.selection.state().isEmpty(), !changed);
    }
}

TEST(SendSession, ASecondSendToTheSameTargetOnlyOffersToCancelTheRunningOne)
{
    SendRig rig;
    // The answer to the question that the second send raises: yes, cancel the running one.
    rig.ui.cancelRunning = true;
    // Closes the first send's password dialog without a password, after the second send has
    // already cancelled that session.
    rig.ui.passwords = {std::nullopt};
    // The first send waits in its password dialog while the second starts.
    bool secondDone = false;
    rig.ui.duringDialog = [&] {
        // Cleared before the nested send, or a dialog opened by that send would run this hook
        // again.
        rig.ui.duringDialog = {};
        awaitTask(rig.controller.sendPreUpload(favorite(), {memoryFile("b", "2")}, target()));
        secondDone = true;
    };
    rig.longClient->setAnswer([](const ClientRequest &) { return reply(423); });
    awaitTask(rig.controller.sendPreUpload(favorite(), {memoryFile("a", "1")}, target()));
    EXPECT_TRUE(secondDone);
    // Just the first offer: the second send ends after its question and does not take the place of
    // the one it cancelled.
    EXPECT_EQ(rig.longClient->requests.size(), 1u);
    // The user cancelled the first: its cancel request went out without a remote id.
    ASSERT_EQ(rig.shortClient->requests.size(), 1u);
    // The offer was never accepted, so there is no remote id and the sessionId parameter is left
    // out.
    EXPECT_EQ(rig.shortClient->requests[0].target, "/vondex/talvic/cancel");
    EXPECT_TRUE(rig.logLines().join('\n').contains("[STATS] send canceled-by-sender with Desk"));
    EXPECT_TRUE(rig.controller.state().empty());
    // A dismissed password dialog normally reports \"Upload canceled\". Here the session is
    // already gone when the dialog closes, so nothing more is shown.
    EXPECT_TRUE(rig.ui.infos.isEmpty());
}

// The cancel happens inside the answer callback, and the receiver then accepts. The controller has
// to notice that its session is gone before it acts on the reply.
TEST(SendSession, AUserCancelWhileTheReplyIsHandledLeavesNothingBehind)
{
    SendRig rig;
    rig.longClient->setAnswer([&](const ClientRequest &request) {
        // There is exactly one session at this point, so the first entry is the one being offered.
        rig.controller.cancelSendSession(rig.controller.state().begin()->first);
        return acceptAll(request);
    });
    awaitTask(rig.controller.sendPreUpload(favorite(), {memoryFile("a", "1")}, target()));
    EXPECT_TRUE(rig.controller.state().empty());
    // Progress was never set up, which is stricter than having been set up and removed again.
    EXPECT_TRUE(rig.progress.sizes.empty());
    EXPECT_TRUE(rig.progress.live.empty());
    EXPECT_TRUE(rig.transferClient->requests.empty());
}

TEST(SendSession, BusyTargetsAreTheTargetsOfRunningSessions)
{
    SendRig rig;
    QSet<QString> busyDuringOffer;
    rig.longClient->setAnswer([&](const ClientRequest &) {
        // Read from inside the offer, since the 204 ends the session and with it the busy mark.
        busyDuringOffer = rig.controller.busyTargetFingerprints();
        return reply(204);
    });
    awaitTask(rig.controller.sendPreUpload(favorite(), {memoryFile("a", "1")}, target()));
    EXPECT_EQ(busyDuringOffer, QSet<QString>{kFingerprint});
    EXPECT_TRUE(rig.controller.busyTargetFingerprints().isEmpty());
}

// The flag passed to makeSendingFile() allows a preview, but the item must also be of the text
// type: text with true gives one, text with false and a non-text item with true do not.
TEST(SendSession, OnlyASingleTextItemTravelsAsPreview)
{
    const auto text = memoryFile("note", "héllo", core::FileType::text);
    EXPECT_EQ(protocol::makeSendingFile(text, true).file.preview, QStringLiteral("héllo"));
    EXPECT_EQ(protocol::makeSendingFile(text, false).file.preview, std::nullopt);
    EXPECT_EQ(protocol::makeSendingFile(memoryFile("bin", "x"), true).file.preview, std::nullopt);
    // The bytes ff fe are not valid UTF-8. Such a text must raise an error instead of travelling
    // as a damaged preview.
    EXPECT_THROW(
        protocol::makeSendingFile(memoryFile("bad", "\xff\xfe", core::FileType::text), true),
        std::exception);
}

namespace {
// Fills the wake lock that the progress notifier requires, without touching the screen.
class NoWakeLock final : public core::ScreenWakeLock
{
public:
    void acquire() override {}
    void release() override {}
};
} // namespace

// Builds its own controller on the rig's parts, because the rig's controller reports to a
// different progress object. `shared`, `progress` and `controller` are declared in the order in
// which each uses the one before.
TEST(SendSession, ProgressOfAcceptedFilesIsSharedWhileTheSessionRuns)
{
    SendRig rig;
    protocol::TransferProgressNotifier shared(std::make_shared<NoWakeLock>());
    protocol::SharedTransferProgress progress(shared);
    protocol::SendController controller{
        protocol::SendContext{rig.clients,
                              rig.peerLog,
                              rig.ui,
                              rig.directory,
                              progress,
                              rig.clock,
                              [] { return protocol::SendSettings{}; },
                              [] { return core::RegisterDto{}; },
                              nullptr,
                              {},
                              true,
                              std::chrono::milliseconds(0)}};
    rig.longClient->setAnswer([](const ClientRequest &request) {
        const Json offered = bodyOf(request)["files"];
        // Accepts one of the two files, so the shared progress can be told apart from the whole
        // offer.
        return reply(200, Json{{"sessionId", "r"}, {"files", {{offered.begin().key(), "t"}}}});
    });
    std::vector<core::TransferProgress> seen;
    rig.transferClient->setAnswer([&](const ClientRequest &) {
        // Copied during the upload, because the entry is removed when the session ends.
        seen.push_back(shared.state().begin()->second);
        return reply(200);
    });
    awaitTask(controller.sendPreUpload(favorite(), {memoryFile("a", "12345"), memoryFile("b", "6")},
                                       target()));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].fileSizes.size(), 1u);
    // The 5 bytes of \"12345\"; the declined one-byte file would have made it 6.
    EXPECT_EQ(seen[0].totalBytes, 5);
    EXPECT_TRUE(shared.state().empty());
}

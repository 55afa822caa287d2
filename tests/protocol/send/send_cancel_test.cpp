/*
 * Checks how a running send ends when it is cancelled, by the receiver or by this user. HangingRig
 * accepts the offer at once through its long client and then holds both uploads open in
 * HangingClient, so a test can act in the middle of the transfer. The tests start the send with
 * sendAndFlag(), wait until two upload requests are recorded, cancel, and then wait for `done`. As
 * the uploads cannot finish by themselves, reaching `done` proves that the cancel or the refusal
 * got through to them. The short client records the cancel call that goes out to the receiver.
 */
#include "protocol/http/http_error.h"
#include "protocol/send/send_controller.h"
#include "protocol/send_fakes.h"
#include "support/async.h"

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::test;
using core::Json;
using protocol::ClientReply;
using protocol::ClientRequest;

namespace {

// An upload that never completes on its own: it ends only when its request is cancelled.
// Once `refusal` is set, every hanging upload ends with it as the receiver's reply instead.
class HangingClient : public protocol::PeerHttpClient
{
public:
    std::vector<ClientRequest> requests;
    std::optional<ClientReply> refusal;

    QCoro::Task<ClientReply> send(ClientRequest request) override
    {
        requests.push_back(request);
        // Polled every 5 ms below. A request without a token can end only through `refusal`, and a
        // cancelled token wins over a refusal set during the same pause.
        auto token = request.cancel;
        while (!token || !token->isCancelled()) {
            if (refusal)
                co_return *refusal;
            // Gives control back to the event loop; without the pause the loop would block the
            // test that has to cancel it.
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        }
        throw protocol::HttpError(protocol::HttpError::Kind::Cancelled, "Request cancelled");
    }
};

// Answers after a while, as a receiver on a busy machine does; fails when no answer is set.
class SlowClient : public protocol::PeerHttpClient
{
public:
    std::chrono::milliseconds delay{0};
    std::optional<ClientReply> answer;
    std::vector<ClientRequest> requests;

    QCoro::Task<ClientReply> send(ClientRequest request) override
    {
        requests.push_back(request);
        co_await QCoro::sleepFor(delay);
        // Looked up after the delay, so an answer set while the request is waiting still counts.
        if (!answer)
            throw protocol::HttpError(protocol::HttpError::Kind::Connect, "no peer scripted");
        co_return *answer;
    }
};

// A controller with its surroundings faked. Member order matters: the raw client pointers are
// created before `clients` takes ownership of them, and the controller comes last so that it is
// destroyed before the objects it was given. The raw pointers stay usable for as long as `clients`
// lives.
struct HangingRig
{
    core::ManualClock clock;
    protocol::CertificatePinStore pins{clock};
    SlowClient *shortClient = new SlowClient;
    // Accepts each offered file with the token \"tok\" under the session \"remote-1\", the id that
    // the cancel calls in the tests have to name.
    FakePeerHttpClient *longClient = new FakePeerHttpClient([](const ClientRequest &request) {
        const Json offered = Json::parse(request.body.toStdString())["files"];
        Json files = Json::object();
        for (const auto &[id, file] : offered.items())
            files[id] = "tok";
        ClientReply reply;
        reply.status = 200;
        reply.body =
            QByteArray::fromStdString(Json{{"sessionId", "remote-1"}, {"files", files}}.dump());
        return reply;
    });
    HangingClient *transferClient = new HangingClient;
    protocol::PeerClients clients{pins, std::unique_ptr<protocol::PeerHttpClient>(shortClient),
                                  std::unique_ptr<protocol::PeerHttpClient>(longClient),
                                  std::unique_ptr<protocol::PeerHttpClient>(transferClient)};
    core::NetworkLogNotifier peerLog{clock};
    FakeSendUi ui;
    FakeDirectory directory;
    RecordingProgress progress;
    protocol::SendController controller{
        protocol::SendContext{clients,
                              peerLog,
                              ui,
                              directory,
                              progress,
                              clock,
                              [] { return protocol::SendSettings{}; },
                              [] { return core::RegisterDto{}; },
                              nullptr,
                              {},
                              true,
                              std::chrono::milliseconds(0)}};

    QString log() const
    {
        QStringList lines;
        for (const auto &entry : peerLog.state())
            lines << entry.log;
        return lines.join('\n');
    }
};

// Carries a pair id, so the send goes straight to the offer instead of asking to pair first. The
// fingerprint is the same as in desk().
core::FavoriteDevice paired()
{
    core::FavoriteDevice f;
    f.fingerprint = QStringLiteral("ab");
    f.alias = QStringLiteral("Desk");
    f.pairId = QStringLiteral("p");
    return f;
}

core::Device desk()
{
    return core::Device{QStringLiteral("10.0.0.2"), 49284,        QStringLiteral("ab"),
                        QStringLiteral("Desk"),     std::nullopt, core::DeviceType::linux};
}

// Two files of one byte each, since `b` starts as a copy of `a`. This is where the total in \"0
// B/2 B transferred\" comes from.
QList<core::CrossFile> twoFiles()
{
    core::CrossFile a;
    a.name = QStringLiteral("a");
    a.bytes = QByteArray("1");
    a.size = 1;
    core::CrossFile b = a;
    b.name = QStringLiteral("b");
    return {a, b};
}

// A free coroutine: its frame holds the references, unlike a lambda's closure.
QCoro::Task<void> sendAndFlag(protocol::SendController &controller, bool &done)
{
    co_await controller.sendPreUpload(paired(), twoFiles(), desk());
    // Reached only when the send returns normally; an exception would leave the flag false and the
    // waiting test would time out.
    done = true;
}

} // namespace

TEST(SendCancel, TheReceiverCancelsARunningSendThroughItsCancelCall)
{
    HangingRig rig;
    bool done = false;
    auto run = sendAndFlag(rig.controller, done);
    ASSERT_TRUE(runUntil([&] { return rig.transferClient->requests.size() == 2; }));
    // The key in the state map is this side's own session id, not the receiver's \"remote-1\".
    const QString sessionId = rig.controller.state().begin()->first;

    // Only the target's own address with the remote session id may cancel.
    EXPECT_FALSE(rig.controller.cancelFromReceiver("10.0.0.9", "remote-1"));
    EXPECT_FALSE(rig.controller.cancelFromReceiver("10.0.0.2", "other"));
    EXPECT_TRUE(rig.controller.isSendActive(sessionId));
    EXPECT_TRUE(rig.controller.cancelFromReceiver("::ffff:10.0.0.2", "remote-1"));
    // The session stays in the state with its new status until the uploads have unwound; it is
    // gone once `done` is set.
    EXPECT_EQ(rig.controller.state().at(sessionId).status, core::SessionStatus::canceledByReceiver);
    // A repeated cancel is refused although the session may still be listed, so the user is told
    // once.
    EXPECT_FALSE(rig.controller.cancelFromReceiver("10.0.0.2", "remote-1"));
    EXPECT_EQ(rig.ui.infos, QStringList{"Desk: Upload canceled"});

    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_TRUE(rig.controller.state().empty());
    EXPECT_TRUE(rig.progress.live.empty());
    EXPECT_TRUE(rig.ui.errors.isEmpty());
    // No cancel call goes back to the receiver, which already knows.
    EXPECT_TRUE(rig.shortClient->requests.empty());
    EXPECT_TRUE(rig.log().contains("[TCP] Uploading was canceled\n[STATS] send canceled with Desk: "
                                   "0 B/2 B transferred, 0 ok, 0 failed, 0 skipped"))
        << rig.log().toStdString();
}

// The receiver ends its session, which refuses the running uploads, and tells us with its
// cancel call on another connection: the refusal may arrive first.
TEST(SendCancel, AReceiverRefusalThatOvertakesItsCancelCallEndsTheSendAsCancelledByIt)
{
    // Two different statuses with the same code: SESSION_INVALID must be read as a cancel in both
    // cases, not as a failed upload.
    const struct
    {
        int status;
        const char *body;
    } refusals[] = {
        {500, R"({"message":"Upload canceled","code":"SESSION_INVALID"})"},
        {409, R"({"message":"No session","code":"SESSION_INVALID"})"},
    };
    for (const auto &refusal : refusals) {
        SCOPED_TRACE(refusal.status);
        HangingRig rig;
        bool done = false;
        auto run = sendAndFlag(rig.controller, done);
        ASSERT_TRUE(runUntil([&] { return rig.transferClient->requests.size() == 2; }));

        ClientReply reply;
        reply.status = refusal.status;
        reply.body = refusal.body;
        // Set only now that both uploads are running; each picks it up at its next poll.
        rig.transferClient->refusal = reply;
        ASSERT_TRUE(runUntil([&] { return done; }));
        // The cancel call comes late and finds nothing to cancel.
        EXPECT_FALSE(rig.controller.cancelFromReceiver("10.0.0.2", "remote-1"));

        EXPECT_TRUE(rig.controller.state().empty());
        // Two uploads were refused, yet there is one message, the same as for a cancel call that
        // arrives in time.
        EXPECT_EQ(rig.ui.infos, QStringList{"Desk: Upload canceled"});
        EXPECT_TRUE(rig.ui.errors.isEmpty());
        EXPECT_FALSE(rig.log().contains("Error while uploading")) << rig.log().toStdString();
        EXPECT_TRUE(rig.log().contains("[TCP] Uploading was canceled\n[STATS] send canceled with "
                                       "Desk: 0 B/2 B transferred, 0 ok, 0 failed, 0 skipped"))
            << rig.log().toStdString();
    }
}

// The receiver must hear of the cancel before the upload breaks off, or it ends the file as
// failed instead of the session as cancelled by us.
TEST(SendCancel, TheUploadsRunUntilTheReceiverAnsweredTheCancelOfASlowConnection)
{
    HangingRig rig;
    // Longer than the 600 ms waited below, so the cancel call is still unanswered when the uploads
    // are checked for the first time.
    rig.shortClient->delay = std::chrono::milliseconds(900);
    rig.shortClient->answer = ClientReply{200, {}, "{}"};
    bool done = false;
    auto run = sendAndFlag(rig.controller, done);
    ASSERT_TRUE(runUntil([&] { return rig.transferClient->requests.size() == 2; }));
    // Taken before the cancel, to watch the upload's token independently of the session.
    const auto uploads = rig.transferClient->requests.front().cancel;

    rig.controller.cancelSendSession(rig.controller.state().begin()->first);
    runFor(std::chrono::milliseconds(600));
    EXPECT_FALSE(uploads->isCancelled());
    // After the answer at about 900 ms the token has to follow; the five seconds leave room for a
    // slow machine.
    EXPECT_TRUE(runUntil([&] { return uploads->isCancelled(); }, std::chrono::seconds(5)));
    EXPECT_FALSE(rig.log().contains("Error /CANCEL")) << rig.log().toStdString();
    ASSERT_TRUE(runUntil([&] { return done; }));
}

// No answer is scripted for the short client, so the cancel call to the receiver fails. The send
// must end all the same.
TEST(SendCancel, ThisUsersCancelStopsTheUploadsAndTellsTheReceiver)
{
    HangingRig rig;
    bool done = false;
    auto run = sendAndFlag(rig.controller, done);
    ASSERT_TRUE(runUntil([&] { return rig.transferClient->requests.size() == 2; }));
    const QString sessionId = rig.controller.state().begin()->first;

    rig.controller.cancelSendSession(sessionId);
    // Empty right after the call, with no wait: this user's cancel drops the session at once,
    // while the uploads unwind later.
    EXPECT_TRUE(rig.controller.state().empty());
    EXPECT_TRUE(rig.progress.live.empty());
    ASSERT_EQ(rig.shortClient->requests.size(), 1u);
    // Names the receiver's session id, since the local one would mean nothing to it.
    EXPECT_EQ(rig.shortClient->requests[0].target, "/vondex/talvic/cancel?sessionId=remote-1");
    // The cancel call failed (no peer scripted): only a log line.
    ASSERT_TRUE(runUntil([&] { return rig.log().contains("[TCP] Error /CANCEL Desk: no peer scripted"); }));
    EXPECT_TRUE(rig.log().contains("[STATS] send canceled-by-sender with Desk"));

    // Cancelling what is gone does nothing and sends nothing.
    rig.controller.cancelSendSession(sessionId);
    EXPECT_EQ(rig.shortClient->requests.size(), 1u);

    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_FALSE(rig.log().contains("Uploading finished"));
    // That line belongs to a cancel by the receiver. Here the canceled-by-sender statistics are
    // the record, and the uploads that end later add no second ending.
    EXPECT_FALSE(rig.log().contains("Uploading was canceled"));
    EXPECT_TRUE(rig.ui.errors.isEmpty());
    EXPECT_TRUE(rig.ui.infos.isEmpty());
}

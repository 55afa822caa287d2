/*
 * Takes a pairing request from its first check to its reply, and passes the user's answer to the
 * request that waits for it. handlePair refuses what it can, then stores the requester's
 * fingerprint and a PairResponseChannel in the server state and suspends in awaitAnswer.
 * answerPairPrompt finds the channel through that same state and sends the answer, which resumes
 * the request. The stored fingerprint marks the one prompt as taken, so it must be cleared on
 * success and on failure alike, or later requests would keep being refused.
 */
#include "core/fingerprint_match.h"
#include "core/identifiers.h"
#include "core/pair_response_channel.h"
#include "core/record.h"
#include "protocol/receive/receive_handlers.h"
#include "protocol/http/request_body.h"
#include "protocol/http/tls_identity.h"

#include <QCoroSignal>

namespace zarvelo::protocol {

using core::FavoriteDevice;
using core::PairResponseChannel;

namespace {

// Returns a copy, so handlePair can go on using the result whatever happens to the list while it
// waits.
std::optional<FavoriteDevice> favoriteWithFingerprint(const FavoriteEndpoints &lookup,
                                                      const QString &fingerprint)
{
    for (const FavoriteDevice &favorite : lookup.favorites()) {
        if (core::sameFingerprint(favorite.fingerprint, fingerprint))
            return favorite;
    }
    return std::nullopt;
}

// The favourite the page offers for approval: new ids, the requester as it describes
// itself now, and the user's own choices kept from an earlier pairing.
FavoriteDevice prepareFavorite(const core::PairDto &pair, const QString &callerAddress,
                               int serverPort, const std::optional<FavoriteDevice> &existing)
{
    const core::RegisterDto &info = pair.info;
    // The address comes from the connection, not from the body. A request that names no port gets
    // serverPort: with 8080 there, the requester is kept as reachable on 8080.
    const core::Device requester{callerAddress,
                                 info.port.value_or(serverPort),
                                 info.fingerprint,
                                 info.alias,
                                 info.deviceModel,
                                 info.deviceType.value_or(core::DeviceType::unknown)};
    FavoriteDevice favorite = core::favoriteForPeer(requester, existing);
    // The ids cross over: the peer's goes in here, while handlePair sends back this favourite's
    // own id, which handlePreUpload later looks up as the body's pairId.
    favorite.pairId = pair.pairId;
    return favorite;
}

// The channel is taken by shared pointer so that it outlives the wait even if the server state
// drops its own reference.
QCoro::Task<bool> awaitAnswer(ReceiveController &controller, FavoriteDevice prepared,
                              std::shared_ptr<PairResponseChannel> channel)
{
    core::UiPort &ui = controller.context().ui;
    if (ui.navigatorMounted()) {
        auto page = ui.openPairingRequestPage(prepared);
        co_await std::move(page);
    }
    // An answer given while the page was opening has already closed the channel; waiting for the
    // signal then would miss it.
    if (!channel->isClosed()) {
        // On timeout the channel closes without an answer, which the value_or below turns into a
        // decline.
        auto timeout = controller.context().timers.start(kPairAnswerTimeout, false,
                                                         [channel] { channel->close(); });
        co_await qCoro(channel.get(), &PairResponseChannel::finished);
    }
    co_return channel->answer().value_or(false);
}

} // namespace

// `self` by value: a request may outlive the route table that started it.
QCoro::Task<HttpResponse> handlePair(ReceiveController &controller, core::RegisterDto self,
                                     HttpRequest &request)
{
    const ReceiveContext &context = controller.context();
    const QString caller = request.remoteAddress;

    // Comes before the body is read, so a caller over its limit costs no reading or decoding.
    if (!controller.pairLimiter().allowRequest(caller))
        co_return refusal::tooManyRequests().reply();
    if (!context.isDiscoverable())
        co_return refusal::notAvailable().reply();
    const std::optional<QString> text = co_await readLimitedBody(request);
    if (!text)
        co_return refusal::bodyTooLarge().reply();
    core::PairDto pair;
    try {
        const auto object = decodeJsonObject(*text);
        if (!object)
            co_return refusal::bodyMalformed().reply();
        pair = core::decodePairDto(*object);
    } catch (const std::exception &) {
        co_return refusal::bodyMalformed().reply();
    }
    const QString fingerprint = pair.info.fingerprint;
    // Checked before the prompt test, so that no one can pair under another's identity or
    // hold the one prompt open in its name.
    if (!request.peerCertificate || sha1Fingerprint(*request.peerCertificate) != fingerprint)
        co_return refusal::fingerprintMismatch().reply();

    // From here to the update that takes the prompt nothing suspends, so two requests on the event
    // loop cannot both find it free. A co_await added in between would need this check repeated
    // after it.
    const auto &state = context.serverState.state();
    if (state && state->pairFingerprint) {
        co_return (*state->pairFingerprint == fingerprint ? refusal::pairPromptAlreadyOpen()
                                                          : refusal::blockedByAnotherSession())
            .reply();
    }
    if (!core::isCompatibleProtocolVersion(pair.info.version))
        co_return refusal::notAllowed().reply();
    const auto existing = favoriteWithFingerprint(context.favorites, fingerprint);
    // With blockUnpaired only a favourite that already has a pairId may pair again; one saved
    // without it is refused like a stranger.
    if (context.settings().blockUnpaired && !(existing && existing->pairId))
        co_return refusal::notAvailable().reply();
    // The prompt lives in the server state; without a running server there is none to hold.
    if (!state)
        co_return refusal::notAvailable().reply();

    const QString who = pair.info.alias + QStringLiteral(", ") + caller;
    controller.addNetworkLog(QStringLiteral("[TCP] Received /PAIR from ") + who);
    auto channel = std::make_shared<PairResponseChannel>();
    // Both fields are set together: the fingerprint turns other requests away, the handler lets
    // answerPairPrompt reach this one.
    context.serverState.update([&](std::optional<core::ServerState> &next) {
        next->pairFingerprint = fingerprint;
        next->pairResponseHandler = channel;
    });
    controller.raiseAppWindow();
    const FavoriteDevice prepared = prepareFavorite(pair, caller, self.port.value_or(0), existing);

    bool accepted = false;
    std::exception_ptr failure;
    try {
        auto answering = awaitAnswer(controller, prepared, channel);
        accepted = co_await std::move(answering);
    } catch (...) {
        // Held until the prompt is cleared, so the cleanup below serves both outcomes.
        failure = std::current_exception();
    }
    channel->close();
    // A restart may have replaced the state meanwhile; only our own prompt is cleared.
    context.serverState.update([&](std::optional<core::ServerState> &next) {
        // Compares the channel, not the fingerprint, since the same peer may have opened a newer
        // prompt.
        if (next && next->pairResponseHandler == channel) {
            next->pairFingerprint.reset();
            next->pairResponseHandler.reset();
        }
    });
    if (failure)
        std::rethrow_exception(failure);

    if (!accepted) {
        controller.addNetworkLog(QStringLiteral("[TCP] Declined pairing with ") + who);
        co_return refusal::pairingDeclined().reply();
    }
    controller.addNetworkLog(QStringLiteral("[TCP] Approved pairing with ") + who);
    core::PairDto reply{self, prepared.id};
    co_return replyJson(200, reply.toMap());
}

// Does nothing when no prompt is open, so an answer that comes after the timeout has cleared it is
// dropped.
void answerPairPrompt(ServerStateNotifier &serverState, bool answer)
{
    const auto &state = serverState.state();
    if (!state || !state->pairResponseHandler)
        return;
    // Keep the channel alive: sending closes it, and its listeners may clear the state.
    const std::shared_ptr<PairResponseChannel> channel = state->pairResponseHandler;
    channel->send(answer);
}

} // namespace zarvelo::protocol

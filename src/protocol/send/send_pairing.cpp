/*
 * Pairs this device with a peer, chosen directly or found through a typed address. sendPair asks
 * for confirmation, posts this device's description with a pair id, checks the fingerprint in the
 * answer and only then stores the favourite. submitAddressLookup turns the typed text into a host
 * and port, asks that peer for its info and passes the device to sendPair. Both copy the shared
 * m_alive flag before they first suspend and test the copy before using members again, because the
 * controller may go away while they wait.
 */
#include "protocol/send/send_controller.h"

#include "core/effective_port.h"
#include "core/identifiers.h"
#include "i18n/current_texts.h"
#include "protocol/send/send_errors.h"

namespace zarvelo::protocol {

QCoro::Task<void> SendController::sendPair(core::Device target, bool confirm)
{
    auto alive = m_alive;
    auto &ui = m_context.ui;
    const auto texts = i18n::currentTexts();
    try {
        // Without a mounted navigator no question can be shown, and the request goes out even with
        // confirm set. A sheet that closes without an answer counts as no.
        if (confirm && ui.navigatorMounted()) {
            const bool go = (co_await ui.showNoticeSheet(
                                 texts->sendPairing().pairWithDevice(target.alias),
                                 texts->sendPairing().text(), texts->sendPairing().title()))
                                .value_or(false);
            if (!*alive || !go)
                co_return;
        }

        // The user's edited name comes first, then the stored alias, then the one the target
        // reports. This name is for messages only; the log uses target.alias.
        const auto existing = m_context.directory.favoriteByFingerprint(target.fingerprint);
        const QString displayName =
            existing ? existing->editedAlias.value_or(existing->alias) : target.alias;

        core::FavoriteDevice favorite = core::favoriteForPeer(target, existing);
        // Pairing again keeps the name stored before.
        if (existing)
            favorite.alias = existing->alias;

        core::PairDto pair;
        pair.info = m_context.ownPairInfo();
        // The peer receives our favourite's id as the pair id. The id it sends back is stored
        // separately, in favorite.pairId, once the answer has been checked.
        pair.pairId = favorite.id;

        pinTarget(target);
        log(QStringLiteral("[TCP] Sending /PAIR to ") + target.alias + QStringLiteral(", ") +
            target.ip);
        if (ui.navigatorMounted())
            ui.showInfoToast(texts->notices().pairingRequestSentTo(displayName));

        ClientRequest post;
        post.method = "POST";
        post.host = target.ip;
        post.port = target.port;
        post.target = peerTarget(core::ApiRoute::pair);
        post.headers = {{"content-type", "application/json"}};
        post.body = QByteArray::fromStdString(pair.toMap().dump());
        post.cancel = std::make_shared<core::CancelToken>();

        ClientReply reply;
        // The failure is kept and handled after the catch block because co_await is not allowed
        // inside a handler, and the connection error branch has to await recheckPeer.
        std::exception_ptr failure;
        try {
            reply = requireSuccess(co_await m_context.clients.longClient().send(post));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!*alive)
            co_return;
        if (failure) {
            const QString text = describeUploadError(failure);
            log(QStringLiteral("[TCP] Error while pairing with ") + target.alias +
                QStringLiteral(": ") + text);
            const PeerRequestFailure classified = classifyPeerRequestFailure(failure);
            const int status = classified.status();
            const bool requestError = classified.requestError;
            // The peer is asked again to tell the cases apart: if it answers now, the original
            // error text is shown, otherwise it is reported as offline.
            if (isConnectionError(failure)) {
                const bool answered = co_await m_context.directory.recheckPeer(target);
                if (*alive && ui.navigatorMounted())
                    ui.showErrorToast(answered ? text : texts->errors().deviceOffline(displayName));
                co_return;
            }
            if (!ui.navigatorMounted())
                co_return;
            // A broken transfer has status 0, so it passes the three status tests and lands in the
            // requestError branch, as does a reply such as 500. Only failures unrelated to the
            // request are shown without the device's name.
            if (status == 403)
                ui.showErrorToast(texts->errors().pairingRequestDeclined(displayName));
            else if (status == 409)
                ui.showErrorToast(texts->errors().busyWithAnotherRequest(displayName));
            else if (status == 429)
                ui.showInfoToast(texts->notices().waitingForApproval(displayName));
            else if (requestError)
                ui.showErrorToast(displayName + QStringLiteral(": ") + text);
            else
                ui.showErrorToast(text);
            co_return;
        }

        log(QStringLiteral("[TCP] Pairing response from ") + target.alias + QStringLiteral(": ") +
            QString::number(reply.status));
        // requireSuccess lets any 2xx through, but pairing needs exactly 200: a 204, for example,
        // is reported as a failure.
        if (reply.status != 200) {
            if (ui.navigatorMounted())
                ui.showErrorToast(
                    texts->errors().pairingFailedWithError(displayName, reply.status));
            co_return;
        }

        core::PairDto answer;
        // Parsing throws here, so malformed JSON and fields that cannot be decoded both end in the
        // invalid response message.
        try {
            answer = core::decodePairDto(
                core::Json::parse(reply.body.constBegin(), reply.body.constEnd()));
        } catch (const std::exception &) {
            if (ui.navigatorMounted())
                ui.showErrorToast(texts->errors().pairingFailedInvalidResponse(displayName));
            co_return;
        }
        // Compared without regard to case. A different fingerprint means that another device
        // answered at this address, and nothing has been stored yet at this point.
        if (answer.info.fingerprint.toLower() != target.fingerprint.toLower()) {
            log(QStringLiteral("[TCP] Pairing fingerprint mismatch from ") + target.alias +
                QStringLiteral(": expected ") + target.fingerprint + QStringLiteral(", got ") +
                answer.info.fingerprint);
            if (ui.navigatorMounted())
                ui.showErrorToast(texts->errors().pairingFailedInvalidResponse(displayName));
            co_return;
        }
        favorite.pairId = answer.pairId;
        co_await m_context.directory.addFavorite(favorite);
        if (*alive && ui.navigatorMounted())
            ui.showInfoToast(texts->notices().pairedWith(displayName));
    } catch (const std::exception &error) {
        if (*alive && ui.navigatorMounted())
            ui.showErrorToast(QString::fromStdString(error.what()));
    }
}

// The dialog is used again after the lookup, so the object must outlive that wait even if its
// window has closed; isMounted tells whether it may still be changed.
QCoro::Task<void> SendController::submitAddressLookup(AddressLookupDialog &dialog)
{
    auto alive = m_alive;
    const QString text = dialog.text();
    if (text.isEmpty())
        co_return;
    const QStringList parts = text.split(QLatin1Char(':'));
    const QString ip = parts.first();
    // The configured port applies unless a valid one was typed: "host:8080" gives 8080, while
    // "host", "host:" and "host:70000" keep the default.
    int port = int(core::effectivePort(m_context.settings().port));
    if (parts.size() >= 2) {
        bool ok = false;
        const int typed = parts.at(1).toInt(&ok, 10);
        if (ok && typed >= 1 && typed <= 65535)
            port = typed;
    }
    dialog.setBusy(true);
    const auto device = co_await m_context.directory.requestDeviceInfo(ip, port);
    if (!*alive || !dialog.isMounted())
        co_return;
    if (!device) {
        dialog.setBusy(false);
        dialog.setFailed(true);
        co_return;
    }
    // Closed before pairing starts, because sendPair may show its own confirmation sheet. The
    // dialog is not touched after this.
    dialog.close();
    co_await sendPair(*device, true);
}

} // namespace zarvelo::protocol

#include "protocol/peer/peer_client.h"

namespace zarvelo::protocol {

// Forwards to the shared builder, which takes the device info before the fingerprint, the reverse
// of the order here.
core::RegisterDto buildPairInfo(const std::optional<core::ServerState> &server,
                                const core::SettingsState &settings, const QString &fingerprint,
                                const core::DeviceRawInfo &info)
{
    return buildOwnRegisterDto(server, settings, info, fingerprint);
}

} // namespace zarvelo::protocol

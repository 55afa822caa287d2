/*
 * Runs the sending side of a transfer, from the user's choice of a device to the start of the
 * uploads, and ends sessions cancelled by either side. The sessions live in the notifier's state,
 * keyed by a local id; sendPreUpload adds one, negotiates with the receiver until it accepts or
 * refuses, stores the tokens and hands over to runUploads. Dialogs and requests suspend these
 * coroutines, so after such a wait they check that the controller is alive, then that the session
 * still exists. Removing a session is what tells the end listeners about it.
 */
#include "protocol/send/send_controller.h"

#include "core/enums.h"
#include "core/identifiers.h"
#include "core/password_hash.h"
#include "i18n/current_texts.h"
#include "protocol/send/selected_files.h"
#include "protocol/transfer/transfer_stats.h"
#include "protocol/send/send_errors.h"

#include <QHostAddress>
#include <QStringDecoder>
#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace zarvelo::protocol {

namespace {
// Longest a sender's uploads go on after the user cancelled, while /cancel is on its way: the
// short client's connect time-out, so that a receiver that can be reached at all hears of the
// cancel before the upload breaks off (a busy machine can take far longer than a few hundred
// milliseconds to make the connection).
constexpr std::chrono::milliseconds kCancelUploadsAfter{2000};
} // namespace

using core::Device;
using core::FileStatus;
using core::SendSessionState;
using core::SessionStatus;

// The first pair is joined with "?" and later ones with "&": the pairs (a, 1) and (b, 2) give
// "?a=1&b=2" after the path, and an empty query leaves the bare path.
QByteArray peerTarget(core::ApiRoute route, const std::vector<std::pair<QString, QString>> &query)
{
    QString target = core::apiRoutePath(route);
    QChar separator = QLatin1Char('?');
    for (const auto &[key, value] : query) {
        target += separator + key + QLatin1Char('=') + value;
        separator = QLatin1Char('&');
    }
    return target.toUtf8();
}

QByteArray preUploadTarget()
{
    return core::apiPath(u"pre-upload").toUtf8();
}

// Gives the file a new random id on each call, so the same file sent twice has two ids. Throws
// when a lone text is not valid UTF-8; sendPreUpload catches that before a session exists.
core::SendingFile makeSendingFile(const core::CrossFile &file, bool onlyItem)
{
    core::FileDto dto;
    dto.id = core::newRandomId();
    dto.fileName = file.name;
    dto.size = file.size;
    dto.fileType = file.fileType;
    // Only a text sent alone travels as a preview inside the offer; among several files it is
    // offered like the others.
    if (onlyItem && file.fileType == core::FileType::text && file.bytes) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder.decode(*file.bytes);
        if (decoder.hasError())
            throw std::runtime_error("The text to send is not valid UTF-8");
        dto.preview = text;
    }
    if (file.timestamp)
        dto.timestamp = file.timestamp->toMSecsSinceEpoch();
    dto.fingerprint = file.fingerprint;
    dto.alias = file.alias;

    core::SendingFile sending;
    sending.file = dto;
    sending.thumbnail = file.thumbnail;
    sending.path = file.path;
    sending.bytes = file.bytes;
    return sending;
}

SendController::SendController(SendContext context)
    : m_context(std::move(context))
{}

// Suspended coroutines hold their own copy of the m_alive pointer, so they can still read the flag
// after the controller is gone and must do so before touching a member.
SendController::~SendController()
{
    *m_alive = false;
}

// Listeners are called in the order they were added, with the session as it was just before its
// removal.
void SendController::onSessionEnded(std::function<void(const SendSessionState &)> listener)
{
    m_endListeners.push_back(std::move(listener));
}

void SendController::log(const QString &line)
{
    m_context.peerLog.add(line);
}

// Ties the target's fingerprint to its address and port, and so must come before a request to that
// address.
void SendController::pinTarget(const Device &target)
{
    m_context.clients.pinStore().pinPeerFingerprint(target.fingerprint, target.ip, target.port);
}

// Returns a copy: it stays usable across a suspension or a removal, but does not show later
// changes.
std::optional<SendSessionState> SendController::session(const QString &sessionId) const
{
    auto it = state().find(sessionId);
    if (it == state().end())
        return std::nullopt;
    return it->second;
}

// Does nothing when the session is gone, so callers may use it after a wait without checking
// first.
void SendController::updateSession(const QString &sessionId,
                                   const std::function<void(SendSessionState &)> &change)
{
    if (!state().contains(sessionId))
        return;
    update([&](SendSessions &sessions) { change(sessions.at(sessionId)); });
}

// Any session still in the state counts, whatever its status, so a send still waiting for the
// receiver's answer also blocks a second one.
std::optional<SendSessionState> SendController::findRunningSendTo(const QString &fingerprint) const
{
    for (const auto &[id, session] : state()) {
        if (session.target.fingerprint.compare(fingerprint, Qt::CaseInsensitive) == 0)
            return session;
    }
    return std::nullopt;
}

QSet<QString> SendController::busyTargetFingerprints() const
{
    QSet<QString> fingerprints;
    for (const auto &[id, session] : state())
        fingerprints.insert(session.target.fingerprint);
    return fingerprints;
}

// False before the receiver has accepted, since the status becomes sending only then, and false as
// soon as the token is cancelled.
bool SendController::isSendActive(const QString &sessionId) const
{
    auto it = state().find(sessionId);
    return it != state().end() && it->second.status == SessionStatus::sending &&
           it->second.cancelToken && !it->second.cancelToken->isCancelled();
}

// Takes the id by value, since the caller's string may belong to the session being erased. A
// second call for the same id finds nothing, so the listeners hear of an end once.
void SendController::removeSendSession(QString sessionId)
{
    auto last = session(sessionId);
    if (!last)
        return;
    // Erased before the listeners run, so a listener that looks at the state no longer finds the
    // session.
    update([&](SendSessions &sessions) { sessions.erase(sessionId); });
    m_context.progress.removeTransferProgress(sessionId);
    auto alive = m_alive;
    for (const auto &listener : m_endListeners) {
        // A listener may destroy this controller, and m_endListeners with it; the local flag tells
        // when to stop.
        if (!*alive)
            return;
        listener(*last);
    }
}

void SendController::setSendFileStatus(QString sessionId, QString fileId, FileStatus status,
                                       std::optional<QString> errorMessage)
{
    // Changed in place and only when it changes: this runs twice per file, and neither a
    // copy nor a comparison of the whole session may depend on its number of files.
    const auto found = state().find(sessionId);
    if (found == state().end())
        return;
    const auto &files = found->second.files;
    const auto entry = files.find(fileId);
    if (entry == files.end() ||
        (entry->second.status == status && entry->second.errorMessage == errorMessage))
        return;
    mutate([&](SendSessions &sessions) {
        auto &file = sessions.at(sessionId).files.at(fileId);
        file.status = status;
        file.errorMessage = std::move(errorMessage);
    });
}

// Reads the session from the state, so it must run before removeSendSession. Without an end time
// the current time stands in.
void SendController::logSendStats(QString sessionId, const QString &reason)
{
    auto current = session(sessionId);
    if (!current)
        return;
    std::vector<TransferStatEntry> entries;
    for (const auto &[id, file] : current->files)
        entries.push_back({file.file.size, file.status});
    log(formatTransferStats(current->target.alias, QStringLiteral("send"),
                            current->endTime.value_or(nowMs()), entries, reason,
                            current->startTime));
}

// The favorite and the selection are read once here, so later changes to the selection do not
// alter this send. Without a selection the list is empty, which still lets an unpaired device be
// paired.
QCoro::Task<void> SendController::startSend(Device device)
{
    const auto favorite = m_context.directory.favoriteByFingerprint(device.fingerprint);
    QList<core::CrossFile> files;
    if (m_context.selection)
        files = m_context.selection->state();
    co_await sendPreUpload(favorite, files, device);
}

// Started without being awaited, so it takes the target by value and checks the flag after the
// delay, when the controller may be gone.
QCoro::Task<void> SendController::repairLater(Device target)
{
    auto alive = m_alive;
    co_await QCoro::sleepFor(m_context.repairDelay);
    if (*alive)
        co_await sendPair(target, true);
}

QCoro::Task<void> SendController::sendPreUpload(std::optional<core::FavoriteDevice> favorite,
                                                QList<core::CrossFile> files, Device target)
{
    auto alive = m_alive;
    auto &ui = m_context.ui;
    const auto texts = i18n::currentTexts();

    // One send per target: the user is offered to cancel the running one, and this call ends
    // either way, so a new send needs another start.
    if (auto running = findRunningSendTo(target.fingerprint)) {
        if (ui.navigatorMounted()) {
            const bool cancel =
                (co_await ui.openCancelTransferSheet(running->target.alias, running->sessionId))
                    .value_or(false);
            if (*alive && cancel)
                cancelSendSession(running->sessionId);
        }
        co_return;
    }
    // Pairing comes before the check for files, so a device can be paired with nothing selected.
    if (!favorite || !favorite->pairId) {
        co_await sendPair(target, true);
        co_return;
    }
    if (files.isEmpty()) {
        if (ui.navigatorMounted())
            ui.showInfoToast(texts->sendPage().noFilesSelected(),
                             core::ToastAction{texts->common().add(), m_context.addFiles});
        co_return;
    }

    const QString displayName = favorite->editedAlias.value_or(favorite->alias);
    const QString sessionId = core::newRandomId();
    // Shared by the session and its requests, so cancelling the session also reaches a request in
    // flight.
    auto cancelToken = std::make_shared<core::CancelToken>();
    pinTarget(target);

    // Built outside the state first: if a file cannot be prepared, there is no session to take
    // back.
    SendSessionState created;
    try {
        created.sessionId = sessionId;
        created.target = target;
        created.cancelToken = cancelToken;
        for (const auto &file : files) {
            auto sending = makeSendingFile(file, files.size() == 1);
            created.files.insert_or_assign(sending.file.id, sending);
        }
    } catch (const std::exception &error) {
        if (ui.navigatorMounted())
            ui.showErrorToast(QString::fromStdString(error.what()));
        co_return;
    }
    // Entered before the first request, so that a cancel finds the session and a second send to
    // this target is caught.
    update([&](SendSessions &sessions) { sessions.insert_or_assign(sessionId, created); });

    core::PreUploadRequestDto request;
    request.pairId = *favorite->pairId;
    for (const auto &[id, file] : created.files)
        request.files.insert_or_assign(id, file.file);
    core::Json body = request.toMap();
    body.erase("passswordHash");
    body.erase("overwriteFiles");
    // Has three states: unset sends no field, while true and false are both sent. The setting can
    // only preset true; false comes from the user's answer.
    std::optional<bool> overwriteFiles;
    if (m_context.settings().overwriteExisting)
        overwriteFiles = true;
    std::optional<QString> password;
    bool firstPrompt = true;

    // Both helpers remove the session before showing the toast, and touch members, so they may run
    // only after the alive check.
    auto endWithError = [&](const QString &text) {
        removeSendSession(sessionId);
        if (ui.navigatorMounted())
            ui.showErrorToast(text);
    };
    auto dismissed = [&] {
        removeSendSession(sessionId);
        if (ui.navigatorMounted())
            ui.showInfoToast(texts->notices().uploadCanceled());
    };

    ClientReply reply;
    // Each turn sends one request. Success leaves the loop, 423 and 428 ask the user and go round
    // again, and any other failure ends the send.
    for (;;) {
        log(QStringLiteral("[TCP] Sending /PRE-UPLOAD to ") + target.alias + QStringLiteral(", ") +
            target.ip);
        // Starts from the same body each turn and adds all answers so far: after a 423 and then a
        // 428, the third request carries both the password and the overwrite choice.
        core::Json sent = body;
        if (password)
            sent["passswordHash"] = core::hashPassword(*password).toStdString();
        if (overwriteFiles)
            sent["overwriteFiles"] = *overwriteFiles;
        // A dialog may have kept the user longer than a pin lives: pin again before each
        // request so none goes to a certificate that was never checked.
        pinTarget(target);

        ClientRequest post;
        post.method = "POST";
        post.host = target.ip;
        post.port = target.port;
        post.target = preUploadTarget();
        post.headers = {{"content-type", "application/json"}};
        post.body = QByteArray::fromStdString(sent.dump());
        post.cancel = cancelToken;

        // Kept for use after the handler, because C++ does not allow co_await inside a catch block
        // and the handling below waits for dialogs.
        std::exception_ptr failure;
        try {
            reply = requireSuccess(co_await m_context.clients.longClient().send(post));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!*alive)
            co_return;
        if (!failure)
            break;

        const QString text = describeUploadError(failure);
        const PeerRequestFailure classified = classifyPeerRequestFailure(failure);
        const std::optional<ClientReply> &replyError = classified.reply;
        if (classified.requestError)
            log(QStringLiteral("[TCP] ") + text);

        // A session this user cancelled meanwhile is gone already; ask nothing more.
        const bool stillOurs = state().contains(sessionId) && !cancelToken->isCancelled();
        const int status = classified.status();
        if (stillOurs && (status == 423 || status == 428)) {
            // Parsing without exceptions: a malformed body yields a value that is not an object,
            // and the message just stays empty.
            const core::Json json = core::Json::parse(replyError->body.constBegin(),
                                                      replyError->body.constEnd(), nullptr, false);
            QString message;
            if (json.is_object() && json.contains("message") && json["message"].is_string())
                message = QString::fromStdString(json["message"].get<std::string>());
            // Without a window nobody can answer, so this counts as a dismissed dialog.
            if (!ui.navigatorMounted()) {
                dismissed();
                co_return;
            }
            if (status == 423) {
                // A 423 after a password has been sent means it was wrong, hence the other title
                // from the second prompt on.
                const QString title = firstPrompt ? texts->inboxLock().deviceLocked(displayName)
                                                  : texts->inboxLock().incorrectPassword();
                const bool repeated = !firstPrompt;
                firstPrompt = false;
                auto entered = co_await ui.askPassword(title, repeated, message.startsWith("PIN"));
                if (!*alive)
                    co_return;
                // Cancelled while the dialog was open. cancelSendSession has already removed the
                // session, so there is nothing to clean up or report here. The state is checked
                // besides the token because that removal comes at once, while the token may be
                // cancelled up to two seconds later.
                if (!state().contains(sessionId) || cancelToken->isCancelled())
                    co_return;
                if (!entered) {
                    dismissed();
                    co_return;
                }
                password = *entered;
            } else {
                auto answer = co_await ui.askMessage(message);
                if (!*alive)
                    co_return;
                if (!state().contains(sessionId) || cancelToken->isCancelled())
                    co_return;
                // Tests whether there was an answer, not what it was: a "no" passes on and is sent
                // as false.
                if (!answer) {
                    dismissed();
                    co_return;
                }
                overwriteFiles = *answer;
            }
            continue;
        }

        if (status == 401) {
            endWithError(texts->errors().devicesNotPaired(displayName));
            // Not awaited: the task runs on by itself and tries to pair again after the delay,
            // while this send ends now.
            repairLater(target);
        } else if (status == 403) {
            endWithError(texts->errors().uploadNotAllowed(displayName));
        } else if (status == 409) {
            endWithError(texts->errors().busyWithAnotherRequest(displayName));
        } else if (isConnectionError(failure)) {
            // Removed before the recheck, so the target is not held as busy while that runs. If
            // the device answers after all, the original error is shown instead of the offline
            // text.
            removeSendSession(sessionId);
            const bool answered = co_await m_context.directory.recheckPeer(target);
            if (*alive && ui.navigatorMounted())
                ui.showErrorToast(answered ? text : texts->errors().deviceOffline(displayName));
        } else {
            endWithError(text);
        }
        co_return;
    }

    // The user may have cancelled while the reply was on its way: nothing of this session
    // may start then.
    if (!state().contains(sessionId) || cancelToken->isCancelled())
        co_return;

    std::optional<core::PreUploadResponseDto> accepted;
    // 204 has no body to parse; accepted stays empty and is treated below like a reply that takes
    // no files.
    if (reply.status != 204) {
        try {
            accepted = core::PreUploadResponseDto::fromMap(
                core::Json::parse(reply.body.constBegin(), reply.body.constEnd()));
        } catch (const std::exception &error) {
            const QString text = describeUploadError(error);
            // Set before the removal, since the end listeners get the session as it last stood.
            updateSession(sessionId, [&](SendSessionState &session) {
                session.status = SessionStatus::finishedWithErrors;
                session.errorMessage = text;
            });
            endWithError(text);
            co_return;
        }
    }
    if (!accepted || accepted->files.empty()) {
        updateSession(sessionId,
                      [](SendSessionState &session) { session.status = SessionStatus::finished; });
        removeSendSession(sessionId);
        co_return;
    }

    core::OrderedMap<QString, qint64> sizes;
    // Remote id, tokens and status change in one update, so no listener sees a sending session
    // without its tokens. With three files offered and two accepted, the third becomes skipped and
    // sizes holds two entries, which keeps skipped files out of the progress total.
    updateSession(sessionId, [&](SendSessionState &session) {
        session.remoteSessionId = accepted->sessionId;
        core::OrderedMap<QString, core::SendingFile> updated;
        for (const auto &[id, file] : session.files) {
            auto copy = file;
            if (accepted->files.contains(id)) {
                copy.token = accepted->files.at(id);
                sizes.insert_or_assign(id, copy.file.size);
            } else {
                copy.status = FileStatus::skipped;
            }
            updated.insert_or_assign(id, copy);
        }
        session.files = updated;
        session.status = SessionStatus::sending;
    });
    m_context.progress.initTransferSizes(sessionId, sizes);
    co_await runUploads(sessionId, target, files);
}

// Ends the session locally at once, without waiting for the receiver. The token is cancelled
// later, so code that resumes in between must look for the session in the state.
void SendController::cancelSendSession(QString sessionId)
{
    auto current = session(sessionId);
    if (!current)
        return;
    // Empty while the pre-upload is still unanswered; /cancel then goes out without a sessionId.
    const auto remoteSessionId = current->remoteSessionId;
    // The receiver hears of the cancel before the upload's connection breaks, so it ends the
    // session as cancelled by us rather than as failed: the uploads stop once /cancel is
    // answered, or after a moment when the answer is slow.
    const std::shared_ptr<core::CancelToken> token = current->cancelToken;
    // The lambda holds the token, so it outlives the session until the timer fires. If /cancel is
    // answered after 50 ms the uploads stop then; if it hangs, they stop after 2000 ms.
    if (token)
        QTimer::singleShot(kCancelUploadsAfter, token.get(), [token] { token->cancel(); });
    const Device target = current->target;
    pinTarget(target);
    log(QStringLiteral("[TCP] Sending /CANCEL to ") + target.alias + QStringLiteral(", ") +
        target.ip);

    ClientRequest post;
    post.method = "POST";
    post.host = target.ip;
    post.port = target.port;
    std::vector<std::pair<QString, QString>> query;
    if (remoteSessionId)
        query.emplace_back(QStringLiteral("sessionId"), *remoteSessionId);
    post.target = peerTarget(core::ApiRoute::cancel, query);
    auto alive = m_alive;
    auto &peerLog = m_context.peerLog;
    // The lambda captures nothing on purpose: parameters are copied into the coroutine frame,
    // while captures would die with the temporary lambda at the first suspension. The client and
    // the log are references and must outlive the request. A failed /cancel is only logged, and
    // the token is cancelled in either case.
    [](PeerHttpClient &client, ClientRequest request, core::NetworkLogNotifier &peerLog,
       QString alias, std::shared_ptr<core::CancelToken> token) -> QCoro::Task<void> {
        try {
            requireSuccess(co_await client.send(request));
        } catch (...) {
            peerLog.add(QStringLiteral("[TCP] Error /CANCEL ") + alias + QStringLiteral(": ") +
                        describeUploadError(std::current_exception()));
        }
        if (token)
            token->cancel();
    }(m_context.clients.shortClient(), post, peerLog, target.alias, token);
    if (!*alive)
        return;

    // The order matters: the end time goes into the statistics, and both need the session, which
    // the last call removes.
    updateSession(sessionId, [&](SendSessionState &session) { session.endTime = nowMs(); });
    logSendStats(sessionId, QStringLiteral("canceled-by-sender"));
    removeSendSession(sessionId);
}

std::optional<SendSessionState>
SendController::findByRemoteSessionId(const QString &remoteSessionId) const
{
    for (const auto &[id, session] : state())
        if (matchesRemoteSessionId(session, remoteSessionId))
            return session;
    return std::nullopt;
}

// The receiver has already stopped, so the token is cancelled at once and no /cancel is sent. The
// session is marked but not removed here. Nothing in it suspends, so it has finished when the
// caller continues.
QCoro::Task<> SendController::cancelSendByReceiver(QString sessionId)
{
    auto current = session(sessionId);
    if (!current)
        co_return;
    if (current->cancelToken)
        current->cancelToken->cancel();
    updateSession(sessionId, [&](SendSessionState &session) {
        session.status = SessionStatus::canceledByReceiver;
        session.endTime = nowMs();
    });
    if (m_context.ui.navigatorMounted())
        m_context.ui.showInfoToast(
            i18n::currentTexts()->notices().uploadCanceledBy(current->target.alias));
}

// A session without a remote id matches nothing, not even an empty id.
bool SendController::matchesRemoteSessionId(const SendSessionState &session, const QString &id)
{
    return session.remoteSessionId && *session.remoteSessionId == id;
}

// Returns whether the cancel was accepted. The first session with that remote id decides: a caller
// at another address, or a session that is not sending, is refused without looking further.
bool SendController::cancelFromReceiver(const QString &callerAddress,
                                        const QString &remoteSessionId)
{
    for (const auto &[id, session] : state()) {
        if (!matchesRemoteSessionId(session, remoteSessionId))
            continue;
        // Compared as addresses, not as text, so an IPv4 address also equals its IPv4-mapped IPv6
        // form.
        if (!QHostAddress(session.target.ip).isEqual(QHostAddress(callerAddress)) ||
            session.status != SessionStatus::sending)
            return false;
        // The call changes the state being looped over, so the loop must end right after it.
        cancelSendByReceiver(id);
        return true;
    }
    return false;
}

} // namespace zarvelo::protocol

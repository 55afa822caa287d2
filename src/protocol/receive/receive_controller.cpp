#include "protocol/receive/receive_controller.h"

#include "core/logger.h"
#include "core/platform_checks.h"
#include "i18n/current_texts.h"
#include "protocol/receive/file_saver.h"
#include "protocol/peer/peer_clients.h"
#include "protocol/receive/receive_history_notifier.h"
#include "protocol/receive/received_names.h"
#include "protocol/transfer/transfer_progress_notifier.h"
#include "protocol/transfer/transfer_stats.h"
#include "protocol/receive/upload_errors.h"

#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace zarvelo::protocol {

using core::FileStatus;
using core::ReceiveSessionState;
using core::SessionStatus;

namespace {

const core::Logger &log()
{
    static const core::Logger logger(QStringLiteral("ReceiveController"));
    return logger;
}

bool isFinal(FileStatus status)
{
    return status == FileStatus::finished || status == FileStatus::skipped ||
           status == FileStatus::failed;
}

// Runs a task to its end without anyone waiting for it; a failure is logged.
QCoro::Task<> runDetached(QCoro::Task<> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        log().warning(what, QString::fromUtf8(error.what()));
    }
}

} // namespace

ReceiveController::ReceiveController(ReceiveContext context)
    : m_context(std::move(context))
    , m_pairLimiter(m_context.clock, 10)
    , m_preUploadLimiter(m_context.clock, 20)
{}

ReceiveController::~ReceiveController()
{
    *m_alive = false;
}

std::optional<ReceiveSessionState> ReceiveController::currentSession() const
{
    const auto &state = m_context.serverState.state();
    return state ? state->session : std::nullopt;
}

const ReceiveSessionState *ReceiveController::sessionNow() const
{
    const auto &state = m_context.serverState.state();
    return state && state->session ? &*state->session : nullptr;
}

void ReceiveController::storeSession(std::optional<ReceiveSessionState> session)
{
    // Every caller stores a change, so the server state is changed in place and not
    // compared: with thousands of files a comparison per file cost more than the file.
    if (!m_context.serverState.state())
        return;
    m_context.serverState.mutate(
        [&](std::optional<core::ServerState> &state) { state->session = std::move(session); });
}

QCoro::Task<std::optional<core::OrderedMap<QString, QString>>>
ReceiveController::claimReceiveSession(ReceiveSessionState session)
{
    return runExclusive(
        [this, session = std::move(session)](std::optional<ReceiveSessionState> current)
            -> QCoro::Task<std::optional<core::OrderedMap<QString, QString>>> {
            if (current || !m_context.serverState.state())
                co_return std::nullopt;
            core::OrderedMap<QString, QString> tokens;
            for (const auto &[fileId, file] : session.files)
                tokens.insert_or_assign(fileId, file.token.value_or(QString()));
            storeSession(session);
            co_return tokens;
        });
}

FileUpdateResult ReceiveController::markReceivedFile(std::optional<QString> errorMessage,
                                                     const QString &fileId,
                                                     std::optional<QString> path, FileStatus status)
{
    const ReceiveSessionState *session = sessionNow();
    if (!session)
        return {};
    // Decided on the stored session as it is, then changed in place: a file's outcome
    // copies neither the session nor its other files.
    const auto found = session->files.find(fileId);
    const bool known = found != session->files.end();
    bool changesFile = false;
    if (known) {
        const core::ReceivingFile &before = found->second;
        changesFile =
            before.status != status || before.path != path || before.errorMessage != errorMessage;
    }
    const auto statusOf = [&](const auto &entry) {
        return known && &entry == &*found ? status : entry.second.status;
    };
    // Files are taken in the order offered, so a file still open is nearly always found
    // at once from the end: per file this costs the same whatever the number of files,
    // and only the session's last file looks at them all.
    bool allFinal = true;
    for (auto it = session->files.end(); it != session->files.begin();) {
        --it;
        if (!isFinal(statusOf(*it))) {
            allFinal = false;
            break;
        }
    }
    bool anyFailed = false;
    int finished = 0;
    if (allFinal) {
        for (const auto &entry : session->files) {
            anyFailed = anyFailed || statusOf(entry) == FileStatus::failed;
            finished += statusOf(entry) == FileStatus::finished;
        }
    }
    if (!changesFile && !allFinal)
        return {};

    m_context.serverState.mutate([&](std::optional<core::ServerState> &state) {
        ReceiveSessionState &stored = *state->session;
        if (changesFile) {
            core::ReceivingFile &file = stored.files.at(fileId);
            file.status = status;
            file.path = std::move(path);
            file.errorMessage = std::move(errorMessage);
        }
        if (allFinal) {
            stored.status = anyFailed ? SessionStatus::finishedWithErrors : SessionStatus::finished;
            stored.endTime = m_context.clock.wallMillis();
        }
    });
    if (!allFinal)
        return {};
    const ReceiveSessionState &ended = *sessionNow();
    return FileUpdateResult{std::nullopt,
                            SessionCompletion{ended,
                                              anyFailed ? QStringLiteral("finished-with-errors")
                                                        : QStringLiteral("finished"),
                                              finished, ended.sender.alias}};
}

QCoro::Task<FileUpdateResult> ReceiveController::markFileFailed(QString errorMessage,
                                                                QString fileId, QString sessionId)
{
    return runExclusive(
        [this, errorMessage, fileId,
         sessionId](std::optional<ReceiveSessionState> session) -> QCoro::Task<FileUpdateResult> {
            if (!session || session->sessionId != sessionId ||
                session->status != SessionStatus::sending)
                co_return FileUpdateResult{Refusal{500,
                                                   QStringLiteral("Server is in invalid state"),
                                                   ErrorCode::SessionInvalid},
                                           std::nullopt};
            if (!session->files.contains(fileId))
                co_return FileUpdateResult{refusal::invalidToken(), std::nullopt};
            // A copy held here would make the change below copy the list of files.
            session.reset();
            co_return markReceivedFile(errorMessage, fileId, std::nullopt, FileStatus::failed);
        });
}

bool ReceiveController::isUploadSessionActive(const QString &sessionId) const
{
    const ReceiveSessionState *session = sessionNow();
    return session && session->sessionId == sessionId && session->status == SessionStatus::sending;
}

QCoro::Task<UploadClaimResult> ReceiveController::claimUpload(QString fileId, QString callerAddress,
                                                              QString sessionId, QString token)
{
    // The disk is searched for a free name before the queue is entered, so that uploads
    // running side by side search at once instead of one after the other. The queued step
    // takes that name unless a file of the session chose it meanwhile, and searches again
    // (in the queue) when one did. Only a caller the session admits gets this far.
    std::optional<QString> early;
    if (const ReceiveSessionState *now = sessionNow();
        now && now->sender.ip == callerAddress && now->status == SessionStatus::sending &&
        now->sessionId == sessionId) {
        const auto found = now->files.find(fileId);
        if (found != now->files.end() && found->second.token && *found->second.token == token) {
            const core::ReceivingFile file = found->second;
            const bool overwrite = now->overwriteFiles;
            const QString folder = now->destinationDirectory;
            try {
                auto resolving = m_context.fileSaver.resolveDestinationOnDisk(file, overwrite, folder);
                early = co_await std::move(resolving);
            } catch (...) {
                // The queued step searches again and reports what fails.
            }
        }
    }
    auto claiming = runExclusive([this, fileId, callerAddress, sessionId, token,
                                  early](std::optional<ReceiveSessionState> session)
                                     -> QCoro::Task<UploadClaimResult> {
        if (!session)
            co_return UploadClaimResult{refusal::noSession(), std::nullopt};
        if (session->sender.ip != callerAddress)
            co_return UploadClaimResult{refusal::invalidIpAddress(callerAddress), std::nullopt};
        if (session->status != SessionStatus::sending)
            co_return UploadClaimResult{refusal::recipientWrongState(), std::nullopt};
        if (session->sessionId != sessionId)
            co_return UploadClaimResult{refusal::invalidSessionId(), std::nullopt};
        const auto found = session->files.find(fileId);
        // A claimed file has no token left, so a token admits exactly one upload.
        if (found == session->files.end() || !found->second.token || *found->second.token != token)
            co_return UploadClaimResult{refusal::invalidToken(), std::nullopt};

        const core::ReceivingFile before = found->second;
        QString destination;
        std::exception_ptr failure;
        try {
            if (early && !isDestinationReserved(*session, *early)) {
                destination = *early;
            } else {
                // The name search and the folders on the way touch the disk: off the loop,
                // while the queue holds every other change of the session.
                auto resolving = m_context.fileSaver.resolveDestination(before, *session);
                destination = co_await std::move(resolving);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The file is done, as failed: a session whose files are all done ends, and
            // does not hold the place for 150 s against every other sender.
            const WriteErrorInfo info = describeWriteError(failure);
            session.reset();
            m_context.serverState.mutate([&](std::optional<core::ServerState> &state) {
                if (state && state->session)
                    state->session->files.at(fileId).token.reset();
            });
            const FileUpdateResult marked =
                markReceivedFile(info.message, fileId, std::nullopt, FileStatus::failed);
            co_return UploadClaimResult{Refusal{500, info.message, info.code}, std::nullopt, before,
                                        marked.completion};
        }

        UploadClaim claim{sessionId,   before, session->destinationDirectory,
                          destination, session->overwriteFiles, session->sender};
        // Claimed in place on the stored session: a copy held here would make the change
        // copy the list of files.
        session.reset();
        m_context.serverState.mutate([&](std::optional<core::ServerState> &state) {
            ReceiveSessionState &stored = *state->session;
            core::ReceivingFile &file = stored.files.at(fileId);
            file.status = FileStatus::sending;
            file.token.reset();
            file.path = destination;
            if (!stored.startTime)
                stored.startTime = m_context.clock.wallMillis();
        });
        touchReceiveWatchdog(sessionId);
        co_return UploadClaimResult{std::nullopt, std::move(claim)};
    });
    co_return co_await std::move(claiming);
}

QCoro::Task<FileUpdateResult> ReceiveController::finalizeUpload(QString destination, QString fileId,
                                                                bool overwrite, QString sessionId,
                                                                QString temporaryPath)
{
    return runExclusive([this, destination, fileId, overwrite, sessionId, temporaryPath](
                            std::optional<ReceiveSessionState> session)
                            -> QCoro::Task<FileUpdateResult> {
        if (!session || session->sessionId != sessionId ||
            session->status != SessionStatus::sending)
            throw UploadCanceled();
        if (!session->files.contains(fileId))
            throw UploadError(ErrorCode::TokenInvalid, QStringLiteral("Invalid token"));
        // A copy held here would make marking the file copy the list of files.
        const QString destinationDirectory = session->destinationDirectory;
        session.reset();
        auto moving = m_context.fileSaver.writeReceivedFile(
            destinationDirectory, destination, overwrite, sessionId, temporaryPath);
        co_await std::move(moving);
        // The move may have waited on the disk; the session as it is now is the one to mark.
        const ReceiveSessionState *now = sessionNow();
        if (!now || now->sessionId != sessionId)
            throw UploadCanceled();
        co_return markReceivedFile(std::nullopt, fileId, destination, FileStatus::finished);
    });
}

void ReceiveController::touchReceiveWatchdog(const QString &sessionId)
{
    m_watchedSessionId = sessionId;
    m_lastActivity = m_context.clock.now();
    if (!m_watchdogTimer)
        m_watchdogTimer =
            m_context.timers.start(kWatchdogInterval, true, [this] { checkReceiveWatchdog(); });
}

void ReceiveController::clearReceiveWatchdog(const QString &sessionId)
{
    if (m_watchedSessionId != sessionId)
        return;
    m_watchedSessionId.reset();
    m_lastActivity.reset();
    m_watchdogTimer.reset();
}

void ReceiveController::checkReceiveWatchdog()
{
    const ReceiveSessionState *session = sessionNow();
    if (session && m_watchedSessionId && m_lastActivity &&
        session->sessionId == *m_watchedSessionId) {
        if (m_context.clock.now() - *m_lastActivity < kIdleLimit)
            return;
        addNetworkLog(QStringLiteral("[TCP] Receive session %1 timed out after inactivity")
                          .arg(session->sessionId));
        runDetached(
            [](ReceiveController *self) -> QCoro::Task<> {
                auto ending = self->endReceiveSessionByTimeout();
                co_await std::move(ending);
            }(this),
            QStringLiteral("Could not end an idle receive session"));
        return;
    }
    m_watchdogTimer.reset();
    m_watchedSessionId.reset();
    m_lastActivity.reset();
}

QCoro::Task<std::optional<ReceiveSessionState>> ReceiveController::endReceiveSessionByTimeout()
{
    auto ending = runExclusive([this](std::optional<ReceiveSessionState> session)
                                   -> QCoro::Task<std::optional<ReceiveSessionState>> {
        // A session whose files are all final is already on its way out with its own
        // statistics line; cancelling it now would write a second one.
        if (!session || session->status != SessionStatus::sending)
            co_return std::nullopt;
        auto copy = session->withStatus(SessionStatus::canceledByReceiver)
                        .withEndTime(m_context.clock.wallMillis());
        storeSession(std::nullopt);
        co_return copy;
    });
    auto ended = co_await std::move(ending);
    if (ended) {
        auto cleaning = cleanUpEndedSession(*ended);
        co_await std::move(cleaning);
    }
    co_return ended;
}

QCoro::Task<> ReceiveController::cancelReceiveSession()
{
    // This side ends at once, whatever the sender does: its running upload is refused, and
    // the sender reads that refusal as our cancel even when it overtakes the cancel call.
    auto ending = endReceiveSessionByTimeout();
    const auto ended = co_await std::move(ending);
    if (!ended)
        co_return;
    if (PeerClients *peers = m_context.peers) {
        const core::Device &sender = ended->sender;
        peers->pinStore().pinPeerFingerprint(sender.fingerprint, sender.ip, sender.port);
        ClientRequest request;
        request.method = "POST";
        request.host = sender.ip;
        request.port = sender.port;
        request.target = core::apiRoutePath(core::ApiRoute::cancel).toUtf8() +
                         "?sessionId=" + QUrl::toPercentEncoding(ended->sessionId);
        // Telling the sender is a courtesy: its answer, or its absence, changes nothing here.
        [](PeerHttpClient &client, ClientRequest request) -> QCoro::Task<void> {
            try {
                co_await client.send(std::move(request));
            } catch (...) {
            }
        }(peers->shortClient(), std::move(request));
    }
    logReceiveStats(*ended, QStringLiteral("canceled-by-receiver"));
}

QCoro::Task<CancelBySenderResult>
ReceiveController::cancelReceiveBySender(QString callerAddress, std::optional<QString> sessionId)
{
    auto cancelling = runExclusive(
        [this, callerAddress, sessionId](
            std::optional<ReceiveSessionState> session) -> QCoro::Task<CancelBySenderResult> {
            // Another id than this session's may name one of our sends to the caller; only
            // the session's own id, from the wrong address or too late, is refused here.
            if (!session || (sessionId && session->sessionId != *sessionId))
                co_return CancelBySenderResult{};
            if (session->sender.ip != callerAddress || session->sessionId != sessionId ||
                session->status != SessionStatus::sending)
                co_return CancelBySenderResult{true, refusal::cancelNoPermissionForSession(),
                                               std::nullopt};
            auto copy = session->withStatus(SessionStatus::canceledBySender)
                            .withEndTime(m_context.clock.wallMillis());
            storeSession(std::nullopt);
            co_return CancelBySenderResult{true, std::nullopt, copy};
        });
    auto result = co_await std::move(cancelling);
    if (result.session) {
        auto cleaning = cleanUpEndedSession(*result.session);
        co_await std::move(cleaning);
    }
    co_return result;
}

QCoro::Task<>
ReceiveController::completeFileAndMaybeSession(std::optional<SessionCompletion> completion)
{
    if (!completion)
        co_return;
    const QString sessionId = completion->session.sessionId;
    clearReceiveWatchdog(sessionId);
    co_await flushReceiveHistory(m_context.history, m_context.networkLog);
    logReceiveStats(completion->session, completion->reason);
    auto ending = endReceiveSession(sessionId);
    co_await std::move(ending);
    const int finished = completion->finishedCount;
    const QString alias = completion->senderAlias;
    afterReply([this, finished, alias] {
        raiseAppWindow();
        if (finished > 0 && m_context.ui.navigatorMounted())
            m_context.ui.showInfoToast(
                i18n::currentTexts()->notices().uploadedFiles(finished, alias));
    });
}

QCoro::Task<std::optional<ReceiveSessionState>>
ReceiveController::endReceiveSession(std::optional<QString> sessionId)
{
    auto removing = runExclusive([this, sessionId](std::optional<ReceiveSessionState> session)
                                     -> QCoro::Task<std::optional<ReceiveSessionState>> {
        if (!session || (sessionId && session->sessionId != *sessionId))
            co_return std::nullopt;
        storeSession(std::nullopt);
        co_return session;
    });
    auto removed = co_await std::move(removing);
    if (removed) {
        auto cleaning = cleanUpEndedSession(*removed);
        co_await std::move(cleaning);
    }
    co_return removed;
}

QCoro::Task<> ReceiveController::cleanUpEndedSession(ReceiveSessionState session)
{
    clearReceiveWatchdog(session.sessionId);
    m_context.progress.removeTransferProgress(session.sessionId);
    co_await flushReceiveHistory(m_context.history, m_context.networkLog);
    auto sweeping = m_context.fileSaver.sweepTemporaryUploads(session);
    co_await std::move(sweeping);
    scheduleLateSweep(session);
}

void ReceiveController::scheduleLateSweep(const ReceiveSessionState &session)
{
    const quint64 id = ++m_nextLateSweep;
    m_lateSweeps[id] = m_context.timers.start(kLateSweepDelay, false, [this, id, session] {
        runDetached(m_context.fileSaver.sweepTemporaryUploads(session),
                    QStringLiteral("Could not sweep temporary uploads"));
        // Dropped once control is back in the loop, not from inside its own call.
        afterReply([this, id] { m_lateSweeps.erase(id); });
    });
}

void ReceiveController::logReceiveStats(const ReceiveSessionState &session, const QString &reason)
{
    const qint64 end = session.endTime.value_or(m_context.clock.wallMillis());
    std::vector<TransferStatEntry> entries;
    entries.reserve(session.files.size());
    for (const auto &[fileId, file] : session.files)
        entries.push_back(TransferStatEntry{file.file.size, file.status});
    addNetworkLog(formatTransferStats(session.sender.alias, QStringLiteral("receive"), end, entries,
                                      reason, session.startTime));
}

void ReceiveController::afterReply(std::function<void()> action)
{
    QTimer::singleShot(0, &m_lifetime, std::move(action));
}

void ReceiveController::raiseAppWindow()
{
    if (core::isDesktop())
        m_context.ui.raiseAppWindow();
}

void ReceiveController::addNetworkLog(const QString &line)
{
    m_context.networkLog.add(line);
}

} // namespace zarvelo::protocol

/*
 * Answers a peer's upload and cancel requests and ties the receive routes to one shared
 * controller. An upload claims its file through the controller, streams the body to a temporary
 * path, has the controller move it into place, and then records it in the history. Any failure
 * after the claim goes through one clean-up path that marks the file failed. A cancel is tried on
 * the receive session first and on one of this device's own sends second. At program start a
 * separate sweep asks the file saver to remove leftovers of interrupted uploads.
 */
#include "protocol/receive/receive_handlers.h"
#include "core/core_providers.h"
#include "core/logger.h"
#include "core/network_log.h"
#include "i18n/current_texts.h"
#include "protocol/receive/file_saver.h"
#include "protocol/receive/received_names.h"
#include "protocol/receive/receive_history_notifier.h"
#include "protocol/transfer/transfer_progress_notifier.h"
#include "protocol/receive/upload_errors.h"

namespace zarvelo::protocol {

QCoro::Task<HttpResponse> handleUpload(ReceiveController &controller, HttpRequest &request)
{
    const ReceiveContext &context = controller.context();
    const QString caller = request.remoteAddress;
    controller.addNetworkLog(QStringLiteral("[TCP] Received /UPLOAD from ") + caller);

    const auto fileId = request.queryValue(QStringLiteral("fileId"));
    const auto token = request.queryValue(QStringLiteral("token"));
    const auto sessionId = request.queryValue(QStringLiteral("sessionId"));
    // Checked before the claim, so an incomplete request reserves no destination and spends no
    // token.
    if (!fileId || !token || !sessionId)
        co_return refusal::missingParameters().reply();

    auto claiming = controller.claimUpload(*fileId, caller, *sessionId, *token);
    const UploadClaimResult claimed = co_await std::move(claiming);
    // Without a failedFile the request was simply refused and only the reply is due. With one, the
    // file already counts as failed and may have been the session's last, so the completion must
    // still run before the error is returned.
    if (claimed.error) {
        if (claimed.failedFile) {
            context.progress.setFileStatus(*sessionId, *fileId, core::FileStatus::failed);
            controller.addNetworkLog(QStringLiteral("[TCP] Failed to save file ") +
                                     claimed.failedFile->file.fileName + QStringLiteral(": ") +
                                     claimed.error->message);
            auto completing = controller.completeFileAndMaybeSession(claimed.completion);
            co_await std::move(completing);
        }
        co_return claimed.error->reply();
    }
    // A reference into claimed, which lives in the coroutine frame until the reply, so it stays
    // valid across every co_await below.
    const UploadClaim &claim = *claimed.claim;
    const core::FileDto &file = claim.file.file;
    const qint64 size = file.size;

    QString temporaryPath;
    FileUpdateResult finalized;
    std::exception_ptr failure;
    try {
        temporaryPath = temporaryUploadPath(claim.destination, claim.sessionId);
        controller.addNetworkLog(QStringLiteral("[TCP] Saving ") + file.fileName +
                                 QStringLiteral(" to ") + temporaryPath);
        const QString id = *fileId;
        const QString session = claim.sessionId;
        // The first callback turns true once the session is no longer active, the second receives
        // the bytes written so far. Both hold their own copies of the ids.
        auto writing = context.fileSaver.writeUploadStream(
            claim.receiveFolder, temporaryPath, size,
            [&controller, session] { return !controller.isUploadSessionActive(session); },
            [&controller, session, id, size](qint64 bytes) {
                // Each progress report counts as activity, so a slow upload that still moves is
                // not taken for an idle session.
                controller.touchReceiveWatchdog(session);
                // An empty file would divide by zero; its fraction is set to 1.0 after the move
                // instead. With 250 of 1000 bytes written the fraction is 0.25.
                if (size > 0)
                    controller.context().progress.setFraction(session, id,
                                                              double(bytes) / double(size));
            },
            *request.body);
        const qint64 written = co_await std::move(writing);
        // Thrown before the move, so a body of 900 bytes for an announced 1000 never reaches the
        // destination and takes the common failure path.
        if (written != size)
            throw UploadError::sizeMismatch(size, written);
        auto finalizing = controller.finalizeUpload(claim.destination, *fileId, claim.overwrite,
                                                    claim.sessionId, temporaryPath);
        finalized = co_await std::move(finalizing);
    } catch (...) {
        // Only stored here, because co_await is not allowed inside a catch block and the clean-up
        // has to await.
        failure = std::current_exception();
    }

    if (!failure) {
        context.progress.setFileStatus(claim.sessionId, *fileId, core::FileStatus::finished);
        context.progress.setFraction(claim.sessionId, *fileId, 1.0);
        auto recording =
            recordReceivedFile(context.history, context.networkLog, claim.receiveFolder,
                               claim.destination, claim.file, claim.sender);
        // recordReceivedFile logs a failed history entry instead of throwing it, so a file already
        // in place is still answered with 200.
        co_await std::move(recording);
        controller.addNetworkLog(QStringLiteral("[TCP] Saving file ") + file.fileName);
        auto completing = controller.completeFileAndMaybeSession(finalized.completion);
        co_await std::move(completing);
        co_return replyJson(200);
    }

    // The path is still empty when making it was what failed; then there is nothing to delete.
    if (!temporaryPath.isEmpty()) {
        auto deleting = context.fileSaver.deleteTemporaryFile(claim.receiveFolder, temporaryPath);
        co_await std::move(deleting);
    }
    const WriteErrorInfo info = describeWriteError(failure);
    auto marking = controller.markFileFailed(info.message, *fileId, claim.sessionId);
    const FileUpdateResult marked = co_await std::move(marking);
    // An error here means the outcome was not written into the session, so the progress display is
    // left alone too.
    if (!marked.error)
        context.progress.setFileStatus(claim.sessionId, *fileId, core::FileStatus::failed);
    controller.addNetworkLog(QStringLiteral("[TCP] Failed to save file ") + file.fileName +
                             QStringLiteral(": ") + info.message);
    auto completing = controller.completeFileAndMaybeSession(marked.completion);
    co_await std::move(completing);
    co_return Refusal{500, info.message, info.code}.reply();
}

QCoro::Task<HttpResponse> handleCancel(ReceiveController &controller, HttpRequest &request)
{
    const ReceiveContext &context = controller.context();
    const QString caller = request.remoteAddress;
    controller.addNetworkLog(QStringLiteral("[TCP] Received /CANCEL from ") + caller);
    const auto sessionId = request.queryValue(QStringLiteral("sessionId"));

    auto cancelling = controller.cancelReceiveBySender(caller, sessionId);
    const CancelBySenderResult result = co_await std::move(cancelling);
    // Not handled means that no receive session existed, and the request falls through to the
    // sends below.
    if (result.handled) {
        if (result.error)
            co_return result.error->reply();
        if (result.session) {
            controller.logReceiveStats(*result.session, QStringLiteral("canceled-by-sender"));
            const QString alias = result.session->sender.alias;
            // The alias is copied because result is gone by the time the notice runs, after the
            // reply.
            controller.afterReply([&controller, alias] {
                core::UiPort &ui = controller.context().ui;
                if (ui.navigatorMounted())
                    ui.showInfoToast(i18n::currentTexts()->notices().uploadCanceledBy(alias));
            });
        }
        co_return replyJson(200);
    }

    // Not our receive session: the caller may be receiving one of our sends.
    const auto send =
        sessionId ? context.sendSessions.findByRemoteSessionId(*sessionId) : std::nullopt;
    // The session id alone is not enough: the caller's address must be the send's target and the
    // send still running. Every mismatch gets the same refusal, so the reply does not tell which
    // check failed.
    if (!send || send->target.ip != caller || send->status != core::SessionStatus::sending)
        co_return refusal::cancelNoPermission().reply();
    // Uses this device's own id for the send; the id in the request is the remote one and only
    // served to find it.
    auto cancellingSend = context.sendSessions.cancelSendByReceiver(send->sessionId);
    co_await std::move(cancellingSend);
    co_return replyJson(200);
}

// Each handler holds a shared pointer, so the controller lives at least as long as the route
// table's handlers. The handlers themselves take it by reference.
void addReceiveRoutes(RouteHandlers &handlers, std::shared_ptr<ReceiveController> controller,
                      DescribeSelf describe)
{
    // The description is made anew for each request from the route values passed in, not once at
    // registration.
    handlers.pair = [controller, describe](const RouteValues &values, HttpRequest &request) {
        return handlePair(*controller, describe(values), request);
    };
    handlers.preUpload = [controller](const RouteValues &, HttpRequest &request) {
        return handlePreUpload(*controller, request);
    };
    handlers.upload = [controller](const RouteValues &, HttpRequest &request) {
        return handleUpload(*controller, request);
    };
    handlers.cancel = [controller](const RouteValues &, HttpRequest &request) {
        return handleCancel(*controller, request);
    };
}

QCoro::Task<> removeInterruptedUploads(core::StateContainer &container)
{
    const QString folder = container.read(core::persistenceProvider).defaultReceiveFolder();
    // Held as a shared pointer so the saver outlives the awaited sweep.
    auto saver = container.readShared(fileSaverProvider);
    try {
        auto sweeping = saver->sweepStaleUploads(folder);
        co_await std::move(sweeping);
    } catch (const std::exception &error) {
        // A failed sweep is only logged, so leftovers on disk cannot stop the program from
        // starting.
        core::Logger(QStringLiteral("ReceiveController"))
            .warning(QStringLiteral("Could not sweep temporary uploads in %1")
                         .arg(core::escapeForLog(folder)),
                     QString::fromUtf8(error.what()));
    }
}

} // namespace zarvelo::protocol

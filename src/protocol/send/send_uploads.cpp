/*
 * Runs the uploads of a send session and brings the session to its end. runUploads queues the
 * files that have a token, starts detached workers on that queue, waits for the last of them, then
 * logs the result, removes the session and tells the user. A worker takes the next file through a
 * shared index and gives it to uploadFile, which sends it and records its status in the session
 * and the progress record. A cancel is noticed through the session's state, which is tested again
 * after waits.
 */
#include "protocol/send/send_controller.h"

#include "i18n/current_texts.h"
#include "core/async_lock.h"
#include "protocol/send/selected_files.h"
#include "protocol/send/send_errors.h"

#include <qcoro/qcorotimer.h>

namespace zarvelo::protocol {

using core::FileStatus;
using core::SendSessionState;
using core::SessionStatus;

// Shared by runUploads and its workers through a shared pointer, so it stays valid whichever
// coroutine ends last and even when the controller is gone.
struct SendController::UploadRun
{
    QString sessionId;
    core::Device target;
    std::optional<QString> remoteSessionId;
    // Copies made at the start; later changes to the session's files do not show up here.
    std::vector<core::SendingFile> queue;
    std::size_t nextIndex = 0;
    bool hadErrors = false;
    UploadTuning tuning;
    // Workers still running; the last one to end wakes the session's run.
    int activeWorkers = 0;
    core::WakeQueue workersDone;
};

QCoro::Task<void> SendController::runUploads(QString sessionId, core::Device target,
                                             QList<core::CrossFile> pickedFiles)
{
    auto alive = m_alive;
    const auto current = state().find(sessionId);
    if (current == state().end())
        co_return;
    auto run = std::make_shared<UploadRun>();
    run->sessionId = sessionId;
    run->target = target;
    run->remoteSessionId = current->second.remoteSessionId;
    std::vector<qint64> sizes;
    for (const auto &[id, file] : current->second.files) {
        // The token is part of the upload request, so a file without one cannot be sent and stays
        // out of both the queue and the worker calculation.
        if (file.token) {
            run->queue.push_back(file);
            sizes.push_back(file.file.size);
        }
    }
    run->tuning = uploadParallelism(target, m_context.thisDeviceIsDesktop);
    const int workers = parallelUploadCount(run->tuning, sizes);

    // What is needed from `current` has been copied by now, because an update of the state may
    // leave that iterator invalid.
    updateSession(sessionId, [&](SendSessionState &session) { session.startTime = nowMs(); });

    // Workers run detached and report through the run: the session carries on from the event
    // loop, never from inside the last worker's own completion.
    run->activeWorkers = workers;
    for (int i = 0; i < workers; ++i)
        uploadWorker(run);
    // The count is tested before waiting: with no workers there would be nobody to wake this
    // coroutine.
    while (run->activeWorkers > 0)
        co_await run->workersDone.wait();
    if (!*alive)
        co_return;

    // An empty queue in a session that is no longer active leaves everything as it is. An empty
    // queue in an active session carries on and is closed as finished.
    if (run->queue.empty() && !isSendActive(sessionId))
        co_return;
    if (!state().contains(sessionId))
        co_return;
    updateSession(sessionId, [&](SendSessionState &session) { session.endTime = nowMs(); });
    // A copy taken after endTime is set, because the figures below are needed once the session has
    // left the map.
    const auto ended = *session(sessionId);

    if (ended.status != SessionStatus::sending) {
        log(QStringLiteral("[TCP] Uploading was canceled"));
        logSendStats(sessionId, QStringLiteral("canceled"));
        removeSendSession(sessionId);
        co_return;
    }

    int finished = 0;
    int failed = 0;
    qint64 totalBytes = 0;
    for (const auto &[id, file] : ended.files) {
        finished += file.status == FileStatus::finished;
        failed += file.status == FileStatus::failed;
        totalBytes += file.file.size;
    }
    // A missing start time counts as no duration: start 2000 and end 5000 give 3000 ms, while no
    // start gives end minus end, 0.
    const qint64 end = ended.endTime.value_or(nowMs());
    const qint64 durationMs = end - ended.startTime.value_or(end);
    const bool hadErrors = run->hadErrors;
    logSendStats(sessionId,
                 hadErrors ? QStringLiteral("finished-with-errors") : QStringLiteral("finished"));
    // Removed before the summary opens, so the session does not stay in the map for as long as the
    // user leaves the summary on screen.
    removeSendSession(sessionId);

    auto &ui = m_context.ui;
    if (*alive && ui.navigatorMounted()) {
        const auto texts = i18n::currentTexts();
        const QString &alias = target.alias;
        // With the summary switched off one toast is shown, and failures take precedence: 3
        // finished and 1 failed shows only the message for a single failed file.
        if (!m_context.settings().uploadInfo) {
            if (failed == 0)
                ui.showInfoToast(finished == 1 ? texts->notices().uploadedTo(alias)
                                               : texts->notices().uploadedFiles(finished, alias));
            else
                ui.showErrorToast(failed == 1 ? texts->errors().uploadFailedTo(alias)
                                              : texts->errors().uploadFailedToCount(failed, alias));
        } else {
            // Named: no braces inside co_await (tests/core/coroutine_arguments_test.cpp).
            core::SendSummary summary{alias, finished, failed, totalBytes, durationMs};
            const auto answer = co_await ui.showSendSummary(std::move(summary));
            const bool clear = answer.value_or(false);
            if (!*alive)
                co_return;
            // Cleared only if the selection still equals what was sent, so files picked during the
            // upload or while the summary was open are not lost.
            if (clear && m_context.selection && m_context.selection->state() == pickedFiles)
                m_context.selection->clearSelectedFiles();
        }
    }
    if (*alive)
        log(hadErrors ? QStringLiteral("[TCP] Uploading finished with errors")
                      : QStringLiteral("[TCP] Uploading finished successfully"));
}

QCoro::Task<void> SendController::uploadWorker(std::shared_ptr<UploadRun> run)
{
    auto alive = m_alive;
    for (;;) {
        // Let a cancel that is already queued run before the next file is taken.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!*alive || !isSendActive(run->sessionId) || run->nextIndex >= run->queue.size())
            break;
        // Testing the index and advancing it happen with no suspension in between, so two workers
        // cannot take the same file. This relies on the workers sharing one thread.
        const core::SendingFile file = run->queue[run->nextIndex++];
        const bool failed = co_await uploadFile(run, file);
        if (!*alive)
            break;
        if (failed)
            run->hadErrors = true;
    }
    // Each break leads here, also when the controller is gone; a missed decrement would leave
    // runUploads waiting forever.
    if (--run->activeWorkers == 0)
        run->workersDone.wakeAll();
}

// Returns true only for a file that failed. A cancelled or ended session gives false, so a cancel
// does not mark the run as having errors.
QCoro::Task<bool> SendController::uploadFile(std::shared_ptr<UploadRun> run, core::SendingFile file)
{
    auto alive = m_alive;
    const QString &sessionId = run->sessionId;
    const QString fileId = file.file.id;
    if (!file.token || !isSendActive(sessionId))
        co_return false;
    const core::Device &target = run->target;
    pinTarget(target);
    log(QStringLiteral("[TCP] Uploading ") + file.file.fileName + QStringLiteral(" to ") +
        target.alias + QStringLiteral(", ") + target.ip);
    setSendFileStatus(sessionId, fileId, FileStatus::sending, std::nullopt);

    const qint64 chunkSize = uploadChunkSize(file.file.size, run->tuning.largeChunks);
    // Only the cancel handle is kept: a copy of the session held across the upload would
    // make every change of it copy its list of files.
    std::shared_ptr<core::CancelToken> cancelToken;
    if (const auto current = state().find(sessionId); current != state().end())
        cancelToken = current->second.cancelToken;
    if (!cancelToken || cancelToken->isCancelled())
        co_return false;

    ClientRequest post;
    post.method = "POST";
    post.host = target.ip;
    post.port = target.port;
    std::vector<std::pair<QString, QString>> query;
    if (run->remoteSessionId)
        query.emplace_back(QStringLiteral("sessionId"), *run->remoteSessionId);
    query.emplace_back(QStringLiteral("fileId"), fileId);
    query.emplace_back(QStringLiteral("token"), *file.token);
    post.target = peerTarget(core::ApiRoute::upload, query);
    post.headers = {{"content-type", core::mimeTypeOf(file.file).toUtf8()}};
    post.cancel = cancelToken;

    std::optional<QString> error;
    std::unique_ptr<FileBodySource> source;
    // A file with a path is read in chunks while it is sent, and `source` stays in this coroutine
    // until the request is over because the producer reads from it. If opening fails, the error
    // set here prevents the request. A file without a path is sent from memory.
    if (file.path) {
        source = std::make_unique<FileBodySource>(*file.path, chunkSize);
        if (!source->open())
            error = QStringLiteral("Cannot read ") + file.file.fileName + QStringLiteral(": ") +
                    source->errorString();
        post.bodyProducer = source->producer();
        post.bodyLength = file.file.size;
    } else {
        post.body = file.bytes.value_or(QByteArray());
    }

    const qint64 total = file.file.size;
    // Shared so that copies of the callback use the same time. It starts at now, which spaces
    // reports at least 250 ms apart: of calls at 100, 260 and 400 ms only the second is passed on,
    // and the next may follow at 510.
    auto lastReport = std::make_shared<core::Clock::TimePoint>(m_context.clock.now());
    post.onProgress = [this, alive, lastReport, total, sessionId, fileId](qint64 sent) {
        // A report for a session that has ended would bring its progress record back.
        if (!*alive || total <= 0 || !isSendActive(sessionId))
            return;
        const auto now = m_context.clock.now();
        if (now - *lastReport < std::chrono::milliseconds(250))
            return;
        *lastReport = now;
        m_context.progress.setFraction(sessionId, fileId, double(sent) / double(total));
    };

    if (!error) {
        try {
            requireSuccess(co_await m_context.clients.transferClient().send(post));
            if (!*alive)
                co_return false;
            // The last report may have been held back by the spacing, and an empty file never
            // reports, so completion is set explicitly.
            if (isSendActive(sessionId))
                m_context.progress.setFraction(sessionId, fileId, 1.0);
        } catch (...) {
            // Once the session has ended, an exception is taken as a result of that end and is not
            // recorded as a failed file.
            if (!*alive || !isSendActive(sessionId))
                co_return false;
            const std::exception_ptr failure = std::current_exception();
            if (isReceiverSessionEnd(failure)) {
                // The receiver's refusal can overtake its cancel call (they travel on separate
                // connections): either one ends the session as cancelled by the receiver.
                cancelSendByReceiver(sessionId);
                co_return false;
            }
            error = describeUploadError(failure);
        }
    }
    if (error)
        log(QStringLiteral("[TCP] Error while uploading ") + file.file.fileName +
            QStringLiteral(": ") + *error);
    // The success path comes here without leaving when the session has ended, and a cancel may
    // arrive just as the upload completes; such a file gets no final status.
    if (!isSendActive(sessionId))
        co_return false;
    const FileStatus status = error ? FileStatus::failed : FileStatus::finished;
    setSendFileStatus(sessionId, fileId, status, error);
    m_context.progress.setFileStatus(sessionId, fileId, status);
    co_return error.has_value();
}

} // namespace zarvelo::protocol

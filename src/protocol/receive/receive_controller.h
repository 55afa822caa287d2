#pragma once

#include "core/clock.h"
#include "core/network_log.h"
#include "core/notifier.h"
#include "core/server_state.h"
#include "core/settings_state.h"
#include "core/timer_source.h"
#include "core/ui_port.h"
#include "core/async_lock.h"
#include "protocol/server/peer_route_ports.h"
#include "protocol/server/rate_limiter.h"
#include "protocol/receive/receive_seams.h"
#include "protocol/server/refusals.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zarvelo::protocol {

class FileSaver;
class PeerClients;
class ReceiveHistoryNotifier;
class TransferProgressNotifier;

using ServerStateNotifier = core::Notifier<std::optional<core::ServerState>>;

// Everything the receive side reads or drives outside itself. All references must outlive
// the controller.
struct ReceiveContext
{
    ServerStateNotifier &serverState;
    core::NetworkLogNotifier &networkLog;
    const core::Clock &clock;
    core::TimerSource &timers;
    core::UiPort &ui;
    FavoriteEndpoints &favorites;
    SendSessionsPort &sendSessions;
    FileSaver &fileSaver;
    TransferProgressNotifier &progress;
    ReceiveHistoryNotifier &history;
    std::function<core::SettingsState()> settings;
    // The folder received files go to.
    std::function<QString()> receiveFolder;
    // Whether this device answers peers at all.
    std::function<bool()> isDiscoverable;
    // Tells the sender when the user here cancels; none sends nothing.
    PeerClients *peers = nullptr;
};

// The last file of a session reached a final state.
struct SessionCompletion
{
    core::ReceiveSessionState session;
    // "finished" or "finished-with-errors"
    QString reason;
    int finishedCount = 0;
    QString senderAlias;
};

// The outcome of writing one file's result into the session.
struct FileUpdateResult
{
    std::optional<Refusal> error;
    std::optional<SessionCompletion> completion;
};

// A claimed upload: the file's destination is reserved and its token spent.
struct UploadClaim
{
    QString sessionId;
    // The file as it was before the claim.
    core::ReceivingFile file;
    QString receiveFolder;
    QString destination;
    bool overwrite = false;
    core::Device sender;
};

struct UploadClaimResult
{
    std::optional<Refusal> error;
    std::optional<UploadClaim> claim;
    // No destination could be made for the file: it failed (as it was before), and its
    // session may be complete with it.
    std::optional<core::ReceivingFile> failedFile = std::nullopt;
    std::optional<SessionCompletion> completion = std::nullopt;
};

struct CancelBySenderResult
{
    // A receive session existed.
    bool handled = false;
    std::optional<Refusal> error;
    std::optional<core::ReceiveSessionState> session;
};

// The receive side of the server: the single receive session, the serial queue through
// which every change of it runs, its idle watchdog, the rate limiters of the costly
// routes, and the ways a session ends. Made once and kept across server restarts, so
// its buckets and queue survive them.
class ReceiveController
{
public:
    static constexpr std::chrono::milliseconds kWatchdogInterval{30'000};
    static constexpr std::chrono::milliseconds kIdleLimit{120'000};
    static constexpr std::chrono::milliseconds kLateSweepDelay{2'000};

    explicit ReceiveController(ReceiveContext context);
    ~ReceiveController();

    ReceiveController(const ReceiveController &) = delete;
    ReceiveController &operator=(const ReceiveController &) = delete;

    const ReceiveContext &context() const { return m_context; }
    RateLimiter &pairLimiter() { return m_pairLimiter; }
    RateLimiter &preUploadLimiter() { return m_preUploadLimiter; }

    // The session of the current server state; none without a server or a session.
    std::optional<core::ReceiveSessionState> currentSession() const;
    // The same without a copy; valid until the server state next changes.
    const core::ReceiveSessionState *sessionNow() const;

    // Runs `step` once every earlier step has finished, with the session as it is then.
    // The step's result or failure goes to this caller only; a failing step never holds
    // up the next one.
    //
    // Here and throughout the receive side a coroutine is called in a statement of its own
    // and its task awaited afterwards: g++ 12 destroys the by-value arguments of a call made
    // inside a co_await expression twice, which frees shared text under its other owners.
    template <typename Step>
    auto runExclusive(Step step) -> decltype(step(std::optional<core::ReceiveSessionState>{}))
    {
        auto guard = co_await m_queue.lock();
        auto running = step(currentSession());
        co_return co_await std::move(running);
    }

    // Stores `session` as the one receive session unless one exists; its tokens by file
    // id on success, none when another session holds the place.
    QCoro::Task<std::optional<core::OrderedMap<QString, QString>>>
    claimReceiveSession(core::ReceiveSessionState session);

    // Writes one file's outcome into the stored session; called inside a queued step.
    FileUpdateResult markReceivedFile(std::optional<QString> errorMessage, const QString &fileId,
                                      std::optional<QString> path, core::FileStatus status);
    QCoro::Task<FileUpdateResult> markFileFailed(QString errorMessage, QString fileId,
                                                 QString sessionId);
    bool isUploadSessionActive(const QString &sessionId) const;

    QCoro::Task<UploadClaimResult> claimUpload(QString fileId, QString callerAddress,
                                               QString sessionId, QString token);
    // Moves the written file into place and marks it finished. Throws UploadCanceled when
    // the session is gone, UploadError / FileSystemError when the move fails.
    QCoro::Task<FileUpdateResult> finalizeUpload(QString destination, QString fileId,
                                                 bool overwrite, QString sessionId,
                                                 QString temporaryPath);

    void touchReceiveWatchdog(const QString &sessionId);
    void clearReceiveWatchdog(const QString &sessionId);
    void checkReceiveWatchdog();
    bool watchdogRunning() const { return m_watchdogTimer != nullptr; }

    // The session went idle (or the user here ended it): ended as cancelled by the
    // receiver, without statistics and without telling the sender.
    QCoro::Task<std::optional<core::ReceiveSessionState>> endReceiveSessionByTimeout();
    // The user here cancels the running session: the sender is told, the statistics
    // line written.
    QCoro::Task<> cancelReceiveSession();
    QCoro::Task<CancelBySenderResult> cancelReceiveBySender(QString callerAddress,
                                                            std::optional<QString> sessionId);
    QCoro::Task<> completeFileAndMaybeSession(std::optional<SessionCompletion> completion);
    // Removes the session (only the one with `sessionId` when given) without changing its
    // status and without statistics.
    QCoro::Task<std::optional<core::ReceiveSessionState>>
    endReceiveSession(std::optional<QString> sessionId);
    QCoro::Task<std::optional<core::ReceiveSessionState>> closeReceiveSession()
    {
        return endReceiveSession(std::nullopt);
    }

    void logReceiveStats(const core::ReceiveSessionState &session, const QString &reason);
    void scheduleLateSweep(const core::ReceiveSessionState &session);

    // Runs `action` on the event loop once the current handler has returned, so a notice
    // follows the reply that caused it.
    void afterReply(std::function<void()> action);
    // The window comes forward on a desktop platform.
    void raiseAppWindow();
    void addNetworkLog(const QString &line);

private:
    void storeSession(std::optional<core::ReceiveSessionState> session);
    QCoro::Task<> cleanUpEndedSession(core::ReceiveSessionState session);

    ReceiveContext m_context;
    core::AsyncLock m_queue;
    RateLimiter m_pairLimiter;
    RateLimiter m_preUploadLimiter;
    std::unique_ptr<core::TimerHandle> m_watchdogTimer;
    std::optional<QString> m_watchedSessionId;
    std::optional<core::Clock::TimePoint> m_lastActivity;
    std::map<quint64, std::unique_ptr<core::TimerHandle>> m_lateSweeps;
    quint64 m_nextLateSweep = 0;
    // Queued notices and detached clean-ups die with the controller.
    QObject m_lifetime;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zarvelo::protocol

#pragma once

#include "core/clock.h"
#include "core/device.h"
#include "core/enums.h"
#include "core/history_entry.h"
#include "core/network_log.h"
#include "core/notifier.h"
#include "core/persistence_service.h"
#include "core/session_records.h"
#include "core/state_container.h"
#include "core/timer_source.h"
#include "core/async_lock.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace zarvelo::protocol {

struct NewHistoryRecord
{
    QString fileName;
    core::FileType fileType = core::FileType::other;
    qint64 fileSize = 0;
    std::optional<QString> fingerprint;
    std::optional<QString> alias;
};

using HistoryList = std::vector<core::HistoryEntry>;

// The receive history, newest first, stored under "files". A received file is saved
// 1 s after the last change (a burst of small files costs one write); inbox edits and
// the end of a session write at once. Every change runs through one serial chain.
class ReceiveHistoryNotifier final : public core::Notifier<HistoryList>
{
public:
    static constexpr std::chrono::milliseconds kSaveDelay{1000};

    // Reads the stored list. The service must outlive the notifier.
    ReceiveHistoryNotifier(
        core::PersistenceService &persistence,
        std::shared_ptr<core::TimerSource> timers = std::make_shared<core::QtTimerSource>());
    // A change still waiting for its timer is written: the program's end must not lose
    // the last received files.
    ~ReceiveHistoryNotifier() override;

    QCoro::Task<void> addHistoryEntries(std::vector<NewHistoryRecord> records);
    void schedulePersistHistory();
    // Writes a pending change now; throws when the store cannot be written (the change
    // stays pending for the next flush).
    QCoro::Task<void> flushHistory();
    // For the program's exit, which cannot wait on the loop: writes a pending change at
    // once; failures are logged. Runs by itself when the application is about to quit
    // and when the notifier is destroyed.
    void flushPendingSave();

    QCoro::Task<void> markHistoryRead(std::function<bool(const core::HistoryEntry &)> matches);
    // Removes the entry and deletes its file in the receive folder; unknown ids change
    // nothing. A file name that would lead outside the receive folder deletes nothing.
    QCoro::Task<void> deleteHistoryEntryAndFile(QString id);
    QCoro::Task<QStringList>
    removeHistoryEntries(std::function<bool(const core::HistoryEntry &)> matches);

    bool isDirty() const { return m_dirty; }
    bool isSavePending() const { return m_saveTimer != nullptr; }

private:
    static core::StoreChange historyChange(const HistoryList &list);
    QCoro::Task<void> writeHistory(const HistoryList &list);
    QCoro::Task<void> writeHistoryNow(const HistoryList &list);
    void deleteReceivedFile(const QString &fileName) const;

    core::PersistenceService &m_persistence;
    std::shared_ptr<core::TimerSource> m_timers;
    std::unique_ptr<core::TimerHandle> m_saveTimer;
    core::AsyncLock m_chain;
    bool m_dirty = false;
    QObject m_quitContext;
};

// `path` relative to `folder` with "/" between segments when it lies inside the folder
// (either separator accepted); otherwise unchanged.
QString relativeToFolder(const QString &path, const QString &folder);

// Adds the saved file to the history. Failures are logged on "ReceiveController" and in
// the peer log, never thrown.
QCoro::Task<void> recordReceivedFile(ReceiveHistoryNotifier &history,
                                     core::NetworkLogNotifier &networkLog, QString folder,
                                     QString savedPath, core::ReceivingFile receivingFile,
                                     core::Device sender);

// Writes a pending history change now (end or time-out of a receive session). Failures
// are logged on "ReceiveController" and in the peer log, never thrown.
QCoro::Task<void> flushReceiveHistory(ReceiveHistoryNotifier &history,
                                      core::NetworkLogNotifier &networkLog);

extern const core::Provider<ReceiveHistoryNotifier> receiveHistoryProvider;

} // namespace zarvelo::protocol

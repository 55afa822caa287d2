#pragma once

#include "core/enums.h"
#include "core/notifier.h"
#include "core/ordered_map.h"
#include "core/platform/screen_wake_lock.h"
#include "core/state_container.h"
#include "core/transfer_progress.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <memory>

namespace zarvelo::protocol {

using TransferProgressMap = core::OrderedMap<QString, core::TransferProgress>;
using FileSizes = core::OrderedMap<QString, qint64>;

// The record with that file's fraction (clamped to 0..1) and the byte count moved along.
core::TransferProgress withFraction(const core::TransferProgress &record, const QString &fileId,
                                    double fraction);
// The record re-based on new sizes: files no longer listed lose their fraction and status.
core::TransferProgress withFileSizes(const core::TransferProgress &record, const FileSizes &sizes);
// Records only final statuses (finished, failed).
core::TransferProgress withFileStatus(const core::TransferProgress &record, const QString &fileId,
                                      core::FileStatus status);

// How far every running session has come, outgoing (by local session id) and incoming
// (by its session id). The screen wake lock is held exactly while the map is not empty.
//
// A moved fraction reaches the listeners at most once every 100 ms (the first at once, the
// last no later than 100 ms after it): a thousand small files would otherwise wake every
// watcher thousands of times a second. `state()` always holds the latest value, and every
// other change is told at once, carrying any fraction still held back.
class TransferProgressNotifier final : public core::Notifier<TransferProgressMap>
{
public:
    // The lock must outlive the notifier.
    explicit TransferProgressNotifier(std::shared_ptr<core::ScreenWakeLock> wakeLock);

    // Creates or re-bases the session's record; empty sizes change nothing.
    void initTransferSizes(const QString &sessionId, const FileSizes &sizes);
    // Only sessions with a record are changed: a late report of a session already
    // removed must neither bring it back nor switch the wake lock on again.
    void setFraction(const QString &sessionId, const QString &fileId, double fraction);
    void setFileStatus(const QString &sessionId, const QString &fileId, core::FileStatus status);
    void removeTransferProgress(const QString &sessionId);

    // The shortest time between two tellings of moved fractions.
    static constexpr std::chrono::milliseconds kFractionInterval{100};

private:
    void acquireTransferWakeLock();
    void tellNow();
    void tellFractionMoved();

    std::shared_ptr<core::ScreenWakeLock> m_wakeLock;
    QTimer m_heldBack;
    QElapsedTimer m_lastTold;
};

extern const core::Provider<TransferProgressNotifier> transferProgressProvider;

} // namespace zarvelo::protocol

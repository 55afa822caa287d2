/*
 * Keeps a record per session of how far each file has come and decides when listeners hear of a
 * change. The setters look the session up in state(), leave early when nothing would differ,
 * change the map through mutateQuietly and only then tell. New sizes, final statuses and removals
 * go out through tellNow, fractions through tellFractionMoved, and both share the timer m_heldBack
 * and the clock m_lastTold. A session needs initTransferSizes before its reports count, and
 * removeTransferProgress at its end so that the wake lock can be released.
 */
#include "protocol/transfer/transfer_progress_notifier.h"

#include <algorithm>
#include <cmath>

namespace zarvelo::protocol {
namespace {

qint64 bytesOf(double fraction, qint64 size)
{
    // llround rounds halves away from zero.
    return std::llround(fraction * double(size));
}

// Moves the fraction and the byte count in place; the caller has checked that the fraction
// (already clamped) differs from the recorded one.
void applyFraction(core::TransferProgress &record, const QString &fileId, double clamped)
{
    const auto current = record.fractions.find(fileId);
    const auto sizeEntry = record.fileSizes.find(fileId);
    // A file without a listed size counts as 0 bytes: its fraction is still recorded, and
    // withFileSizes counts it once a later list names it.
    const qint64 size = sizeEntry == record.fileSizes.end() ? 0 : sizeEntry->second;
    const double old = current == record.fractions.end() ? 0.0 : current->second;
    // Both shares are rounded the same way, so what a file added earlier is taken out exactly. For
    // 1001 bytes going from 0.5 to 1.0, 501 comes off and 1001 goes on.
    record.transferredBytes =
        std::clamp<qint64>(record.transferredBytes + bytesOf(clamped, size) - bytesOf(old, size), 0,
                           std::max<qint64>(record.totalBytes, 0));
    record.fractions.insert_or_assign(fileId, clamped);
}

bool changesFraction(const core::TransferProgress &record, const QString &fileId, double clamped)
{
    const auto current = record.fractions.find(fileId);
    // A first report of 0.0 counts as a change, because it creates the entry although no bytes
    // move.
    return current == record.fractions.end() || current->second != clamped;
}

bool changesStatus(const core::TransferProgress &record, const QString &fileId,
                   core::FileStatus status)
{
    if (status != core::FileStatus::finished && status != core::FileStatus::failed)
        return false;
    const auto current = record.statuses.find(fileId);
    return current == record.statuses.end() || current->second != status;
}

} // namespace

core::TransferProgress withFraction(const core::TransferProgress &record, const QString &fileId,
                                    double fraction)
{
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    if (!changesFraction(record, fileId, clamped))
        return record;
    core::TransferProgress next = record;
    applyFraction(next, fileId, clamped);
    return next;
}

core::TransferProgress withFileSizes(const core::TransferProgress &record, const FileSizes &sizes)
{
    qint64 total = 0;
    for (const auto &[id, size] : sizes)
        total += size;
    // The sum is compared too, so a record whose total does not match its sizes is rebuilt.
    if (record.fileSizes == sizes && record.totalBytes == total)
        return record;
    core::TransferProgress next;
    next.fileSizes = sizes;
    next.totalBytes = total;
    qint64 transferred = 0;
    for (const auto &[id, fraction] : record.fractions) {
        if (const auto size = sizes.find(id); size != sizes.end()) {
            next.fractions.insert_or_assign(id, fraction);
            // Bytes are recomputed from the fraction, not carried over: a file at 0.5 that grows
            // from 100 to 300 bytes now counts 150.
            transferred += bytesOf(fraction, size->second);
        }
    }
    for (const auto &[id, status] : record.statuses) {
        if (sizes.contains(id))
            next.statuses.insert_or_assign(id, status);
    }
    next.transferredBytes = std::clamp<qint64>(transferred, 0, std::max<qint64>(total, 0));
    return next;
}

core::TransferProgress withFileStatus(const core::TransferProgress &record, const QString &fileId,
                                      core::FileStatus status)
{
    if (!changesStatus(record, fileId, status))
        return record;
    core::TransferProgress next = record;
    next.statuses.insert_or_assign(fileId, status);
    return next;
}

TransferProgressNotifier::TransferProgressNotifier(std::shared_ptr<core::ScreenWakeLock> wakeLock)
    : m_wakeLock(std::move(wakeLock))
{
    // tellFractionMoved arms the timer anew for each held-back telling; a repeating timer would go
    // on notifying with nothing new.
    m_heldBack.setSingleShot(true);
    QObject::connect(&m_heldBack, &QTimer::timeout, [this] { tellNow(); });
}

void TransferProgressNotifier::tellNow()
{
    // This telling already carries the held-back fraction, so the pending one is dropped. The
    // clock restarts before notify(), so the interval runs from the start of the telling.
    m_heldBack.stop();
    m_lastTold.start();
    notify();
}

void TransferProgressNotifier::tellFractionMoved()
{
    // The pending telling will show the latest state anyway. Restarting the timer here would let a
    // steady stream of reports postpone it forever.
    if (m_heldBack.isActive())
        return;
    // Before the first telling the clock is invalid and the interval counts as over. Later, 30 ms
    // after a telling, the timer is set to the remaining 70 ms.
    const qint64 since = m_lastTold.isValid() ? m_lastTold.elapsed() : kFractionInterval.count();
    if (since >= kFractionInterval.count()) {
        tellNow();
        return;
    }
    m_heldBack.start(std::chrono::milliseconds(kFractionInterval.count() - since));
}

void TransferProgressNotifier::acquireTransferWakeLock()
{
    // Only the step from no session to the first one acquires, so this must run before the record
    // is inserted.
    if (state().empty() && m_wakeLock)
        m_wakeLock->acquire();
}

void TransferProgressNotifier::initTransferSizes(const QString &sessionId, const FileSizes &sizes)
{
    // Leaving before the lock is touched matters: no record would follow, and so no removal to
    // release it.
    if (sizes.empty())
        return;
    acquireTransferWakeLock();
    const auto current = state().find(sessionId);
    const core::TransferProgress base =
        current == state().end() ? core::TransferProgress{} : current->second;
    const core::TransferProgress next = withFileSizes(base, sizes);
    if (current != state().end() && next == current->second)
        return;
    mutateQuietly([&](TransferProgressMap &map) { map.insert_or_assign(sessionId, next); });
    tellNow();
}

// Fractions and statuses change in place: a report touches one file of one session and
// costs the same whatever the number of files or sessions.
void TransferProgressNotifier::setFraction(const QString &sessionId, const QString &fileId,
                                           double fraction)
{
    const auto current = state().find(sessionId);
    if (current == state().end())
        return;
    // Clamping comes before the comparison, so 1.2 after a recorded 1.0 is no change and tells
    // nobody.
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    if (!changesFraction(current->second, fileId, clamped))
        return;
    mutateQuietly(
        [&](TransferProgressMap &map) { applyFraction(map.at(sessionId), fileId, clamped); });
    tellFractionMoved();
}

void TransferProgressNotifier::setFileStatus(const QString &sessionId, const QString &fileId,
                                             core::FileStatus status)
{
    const auto current = state().find(sessionId);
    if (current == state().end() || !changesStatus(current->second, fileId, status))
        return;
    mutateQuietly([&](TransferProgressMap &map) {
        map.at(sessionId).statuses.insert_or_assign(fileId, status);
    });
    tellNow();
}

void TransferProgressNotifier::removeTransferProgress(const QString &sessionId)
{
    // An unknown session must neither notify nor reach the release below, which would then run
    // without a matching acquire.
    if (!state().contains(sessionId))
        return;
    mutateQuietly([&](TransferProgressMap &map) { map.erase(sessionId); });
    tellNow();
    // Checked after the erase, so the lock goes with the last session only.
    if (state().empty() && m_wakeLock)
        m_wakeLock->release();
}

const core::Provider<TransferProgressNotifier> transferProgressProvider{
    "transferProgressProvider", [](core::StateContainer &container) {
        return std::make_shared<TransferProgressNotifier>(
            container.readShared(core::screenWakeLockProvider));
    }};

} // namespace zarvelo::protocol

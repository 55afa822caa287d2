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

} // namespace

core::TransferProgress withFraction(const core::TransferProgress &record, const QString &fileId,
                                    double fraction)
{
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    const auto current = record.fractions.find(fileId);
    if (current != record.fractions.end() && current->second == clamped)
        return record;
    const auto sizeEntry = record.fileSizes.find(fileId);
    const qint64 size = sizeEntry == record.fileSizes.end() ? 0 : sizeEntry->second;
    const double old = current == record.fractions.end() ? 0.0 : current->second;
    core::TransferProgress next = record;
    next.transferredBytes =
        std::clamp<qint64>(record.transferredBytes + bytesOf(clamped, size) - bytesOf(old, size), 0,
                           std::max<qint64>(record.totalBytes, 0));
    next.fractions.insert_or_assign(fileId, clamped);
    return next;
}

core::TransferProgress withFileSizes(const core::TransferProgress &record, const FileSizes &sizes)
{
    qint64 total = 0;
    for (const auto &[id, size] : sizes)
        total += size;
    if (record.fileSizes == sizes && record.totalBytes == total)
        return record;
    core::TransferProgress next;
    next.fileSizes = sizes;
    next.totalBytes = total;
    qint64 transferred = 0;
    for (const auto &[id, fraction] : record.fractions) {
        if (const auto size = sizes.find(id); size != sizes.end()) {
            next.fractions.insert_or_assign(id, fraction);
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
    if (status != core::FileStatus::finished && status != core::FileStatus::failed)
        return record;
    if (const auto current = record.statuses.find(fileId);
        current != record.statuses.end() && current->second == status)
        return record;
    core::TransferProgress next = record;
    next.statuses.insert_or_assign(fileId, status);
    return next;
}

TransferProgressNotifier::TransferProgressNotifier(std::shared_ptr<core::ScreenWakeLock> wakeLock)
    : m_wakeLock(std::move(wakeLock))
{}

void TransferProgressNotifier::acquireTransferWakeLock()
{
    if (state().empty() && m_wakeLock)
        m_wakeLock->acquire();
}

void TransferProgressNotifier::initTransferSizes(const QString &sessionId, const FileSizes &sizes)
{
    if (sizes.empty())
        return;
    acquireTransferWakeLock();
    const auto current = state().find(sessionId);
    const core::TransferProgress base =
        current == state().end() ? core::TransferProgress{} : current->second;
    const core::TransferProgress next = withFileSizes(base, sizes);
    if (current != state().end() && next == current->second)
        return;
    update([&](TransferProgressMap &map) { map.insert_or_assign(sessionId, next); });
}

void TransferProgressNotifier::setFraction(const QString &sessionId, const QString &fileId,
                                           double fraction)
{
    const auto current = state().find(sessionId);
    if (current == state().end())
        return;
    const core::TransferProgress next = withFraction(current->second, fileId, fraction);
    if (next == current->second)
        return;
    update([&](TransferProgressMap &map) { map.insert_or_assign(sessionId, next); });
}

void TransferProgressNotifier::setFileStatus(const QString &sessionId, const QString &fileId,
                                             core::FileStatus status)
{
    const auto current = state().find(sessionId);
    if (current == state().end())
        return;
    const core::TransferProgress next = withFileStatus(current->second, fileId, status);
    if (next == current->second)
        return;
    update([&](TransferProgressMap &map) { map.insert_or_assign(sessionId, next); });
}

void TransferProgressNotifier::removeTransferProgress(const QString &sessionId)
{
    if (!state().contains(sessionId))
        return;
    update([&](TransferProgressMap &map) { map.erase(sessionId); });
    if (state().empty() && m_wakeLock)
        m_wakeLock->release();
}

const core::Provider<TransferProgressNotifier> transferProgressProvider{
    "transferProgressProvider", [](core::StateContainer &container) {
        return std::make_shared<TransferProgressNotifier>(
            container.readShared(core::screenWakeLockProvider));
    }};

} // namespace zarvelo::protocol

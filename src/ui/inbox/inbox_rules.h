#pragma once

#include "core/enums.h"
#include "core/favorite_device.h"
#include "core/history_entry.h"
#include "core/session_records.h"
#include "core/transfer_progress.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zarvelo::ui {

using InboxHistory = std::vector<core::HistoryEntry>;

// One chip of the sender filter, made anew from the history on every change.
struct SenderGroup
{
    std::optional<QString> fingerprint;
    QString name;
    std::optional<core::DeviceType> deviceType;
    int unreadCount = 0;
    bool operator==(const SenderGroup &) const = default;
};

// Fingerprints are hex digests that peers may write in either case; none matches none.
bool sameFingerprint(const std::optional<QString> &a, const std::optional<QString> &b);

// Favourites first in their stored order, then the other senders newest first, then one
// group for the files without a sender ("This Device", of this device's own type).
std::vector<SenderGroup> buildSenderGroups(const InboxHistory &history,
                                           const std::vector<core::FavoriteDevice> &favorites,
                                           core::DeviceType ownType,
                                           const QString &thisDeviceLabel);

// The chosen filter, remembered for the whole process by its group's fingerprint, so it
// survives the page and is found again when the groups move.
struct PendingSenderFilter
{
    int index = -1;
    std::optional<QString> fingerprint;
};

// The active filter for these groups (-1 for all senders); resets `pending` where the
// remembered group is gone or there is only one group.
int resolveSenderIndex(PendingSenderFilter &pending, const std::vector<SenderGroup> &groups);

// What a chip tap leaves in `pending`.
void rememberSenderIndex(PendingSenderFilter &pending, const std::vector<SenderGroup> &groups,
                         int index);

// The positions in `history` that the filter shows.
std::vector<int> visibleEntryIndexes(const InboxHistory &history,
                                     const std::vector<SenderGroup> &groups, int senderIndex);

// The group that an entry belongs to, or none.
const SenderGroup *groupOfEntry(const std::vector<SenderGroup> &groups,
                                const core::HistoryEntry &entry);

// A chip's label: more than 32 characters become the first 29 and "...".
QString senderChipLabel(const QString &name);

// Unread entries under the filter: the total for all senders, else the group's.
int activeUnreadCount(const std::vector<SenderGroup> &groups, int senderIndex);

// Columns of the grid on a page `width` wide.
int inboxGridColumns(double width, bool touchCompact);
inline constexpr double kGridSideMargin = 10;

// Date ("yMd") and time ("jm") of a local time in a language, by the locale's own
// patterns.
QString formatEntryDateTime(const QDateTime &timestamp, const QString &languageTag);

// "{size} • {date} {time}", led by the sender's name when all senders are shown.
QString entrySubtitle(const core::HistoryEntry &entry, const std::optional<QString> &senderName,
                      bool allSenders, const QString &languageTag);

// The running receive session as the card shows it.
struct SessionCardSummary
{
    QString senderName;
    core::DeviceType deviceType = core::DeviceType::unknown;
    qint64 totalBytes = 0;
    qint64 transferredBytes = 0;
    int fileCount = 0;
    int doneCount = 0;
    int sendingCount = 0;
    std::optional<qint64> startTime;
    QString currentFileName;
    bool sending = false;
    bool operator==(const SessionCardSummary &) const = default;
};

SessionCardSummary summarizeReceiveSession(const core::ReceiveSessionState &session,
                                           const std::optional<core::TransferProgress> &progress,
                                           const std::vector<core::FavoriteDevice> &favorites);

// The file of an entry in the receive folder, or none when the stored name would lead
// out of it (the settings file can be edited by hand).
std::optional<QString> receivedFilePath(const QString &receiveFolder, const QString &fileName);

} // namespace zarvelo::ui

/*
 * Turns the receive history and the favourites into what the inbox shows: sender groups, filtered
 * row positions, labels, subtitles and the summary of a running session. The order that
 * buildSenderGroups() produces gives a filter index its meaning, so an index must be used with the
 * group list it was resolved against. Fingerprints are matched without regard to case, either
 * folded to lower case as hash keys or compared directly. The functions work on their arguments
 * and keep nothing between calls, apart from the date formats, which live in one cache behind a
 * mutex.
 */
#include "ui/inbox/inbox_rules.h"

#include "core/small_utils.h"

#include <QDir>
#include <QHash>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace zarvelo::ui {

namespace {

const QString kUnknownName = QStringLiteral("Unknown");
const QString kSeparator = QStringLiteral(" \u2022 ");

// The lower-case form serves as a hash key, so two spellings of one fingerprint land in the same
// slot. None becomes a null string, which hashes and compares like an empty one.
QString foldedFingerprint(const std::optional<QString> &fingerprint)
{
    return fingerprint ? fingerprint->toLower() : QString();
}

// The first match wins when a fingerprint is listed twice. The pointer leads into the caller's
// vector and holds while that vector is unchanged.
const core::FavoriteDevice *favoriteWith(const std::vector<core::FavoriteDevice> &favorites,
                                         const QString &fingerprint)
{
    for (const auto &favorite : favorites)
        if (favorite.fingerprint.compare(fingerprint, Qt::CaseInsensitive) == 0)
            return &favorite;
    return nullptr;
}

QString favoriteName(const core::FavoriteDevice &favorite)
{
    // An edited alias that was cleared to an empty string counts as unset, so the device's own
    // alias shows again.
    if (favorite.editedAlias && !favorite.editedAlias->isEmpty())
        return *favorite.editedAlias;
    return favorite.alias;
}

// The pattern of a skeleton in one language, built once per pair: the generator is
// expensive and a 10,000-row list asks for every row.
class SkeletonFormats
{
public:
    QString format(const QString &languageTag, const QDateTime &time)
    {
        // Held for the whole call, since the lookup, the first build and the formatting all work
        // on the shared map entry.
        std::lock_guard lock(m_mutex);
        auto &formats = m_formats[languageTag];
        // The date format doubles as the mark that this language is built. A failed build leaves
        // it null, so the next call for the language tries again and meanwhile gets the fallback
        // text.
        if (!formats.date) {
            UErrorCode status = U_ZERO_ERROR;
            const icu::Locale locale = icu::Locale::forLanguageTag(languageTag.toStdString(), status);
            if (U_FAILURE(status))
                return fallback(time);
            std::unique_ptr<icu::DateTimePatternGenerator> generator(
                icu::DateTimePatternGenerator::createInstance(locale, status));
            if (U_FAILURE(status))
                return fallback(time);
            const auto make = [&](const char *skeleton) {
                const icu::UnicodeString pattern =
                    generator->getBestPattern(icu::UnicodeString(skeleton), status);
                return std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
            };
            formats.date = make("yMd");
            formats.time = make("jm");
            // ICU calls do nothing once the status holds an error, so one check covers both
            // formats. Both are cleared together, because a date format left behind would mark the
            // pair as built.
            if (U_FAILURE(status)) {
                formats = {};
                return fallback(time);
            }
        }
        // Both sides count milliseconds since the epoch, so no scaling is needed.
        const UDate when = UDate(time.toMSecsSinceEpoch());
        icu::UnicodeString date;
        icu::UnicodeString clock;
        formats.date->format(when, date);
        formats.time->format(when, clock);
        return text(date) + QLatin1Char(' ') + text(clock);
    }

private:
    struct Formats
    {
        std::unique_ptr<icu::SimpleDateFormat> date;
        std::unique_ptr<icu::SimpleDateFormat> time;
    };

    static QString text(const icu::UnicodeString &value)
    {
        // Both string types hold UTF-16, so the code units are copied as they are. The length is
        // passed because the ICU buffer need not end in a null.
        return QString(reinterpret_cast<const QChar *>(value.getBuffer()), value.length());
    }

    static QString fallback(const QDateTime &time)
    {
        return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }

    std::mutex m_mutex;
    // Keyed by language tag. Entries are not removed, so the map grows by one for each language
    // asked for.
    std::map<QString, Formats> m_formats;
};

} // namespace

bool sameFingerprint(const std::optional<QString> &a, const std::optional<QString> &b)
{
    // Two missing fingerprints match, but a missing one does not match an empty string.
    if (!a || !b)
        return !a && !b;
    return a->compare(*b, Qt::CaseInsensitive) == 0;
}

// The first pass makes a group where a sender first appears and counts unread entries by folded
// key; the second puts the groups in display order. With history B, A, none, B and A as a
// favourite, the result is A, B, then the group without a sender. The "newest first" order of the
// other senders rests on the history already being in that order.
std::vector<SenderGroup> buildSenderGroups(const InboxHistory &history,
                                           const std::vector<core::FavoriteDevice> &favorites,
                                           core::DeviceType ownType,
                                           const QString &thisDeviceLabel)
{
    QHash<QString, int> unread;
    QHash<QString, int> groupOf;
    std::vector<SenderGroup> groups;
    bool withoutSender = false;
    int unreadWithoutSender = 0;
    for (const auto &entry : history) {
        if (!entry.fingerprint) {
            withoutSender = true;
            unreadWithoutSender += entry.unread ? 1 : 0;
            continue;
        }
        const QString key = foldedFingerprint(entry.fingerprint);
        // Counted before the check for a known group, so later entries of the same sender add to
        // the number too.
        if (entry.unread)
            ++unread[key];
        if (groupOf.contains(key))
            continue;
        groupOf.insert(key, int(groups.size()));
        // The group keeps the spelling and, for a sender who is no favourite, the alias of the
        // first entry seen. Later entries with another alias do not rename it.
        SenderGroup group{entry.fingerprint, {}, std::nullopt, 0};
        if (const auto *favorite = favoriteWith(favorites, *entry.fingerprint)) {
            group.name = favoriteName(*favorite);
            group.deviceType = favorite->deviceType;
        } else if (entry.alias) {
            group.name = *entry.alias;
        }
        // Covers an alias that is present but empty as well as a missing one.
        if (group.name.isEmpty())
            group.name = kUnknownName;
        groups.push_back(std::move(group));
    }
    // Filled in after the pass, as a group is made at its sender's first entry, when the count is
    // not yet complete.
    for (auto &group : groups)
        group.unreadCount = unread.value(foldedFingerprint(group.fingerprint));

    std::vector<SenderGroup> ordered;
    ordered.reserve(groups.size() + 1);
    // Keeps a group from being added twice when two favourites share a fingerprint, and marks what
    // is left for the loop over the other senders.
    std::vector<bool> taken(groups.size(), false);
    for (const auto &favorite : favorites) {
        const auto found = groupOf.constFind(favorite.fingerprint.toLower());
        if (found == groupOf.constEnd() || taken[*found])
            continue;
        taken[*found] = true;
        ordered.push_back(groups[*found]);
    }
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (!taken[i])
            ordered.push_back(std::move(groups[i]));
    if (withoutSender)
        ordered.push_back({std::nullopt, thisDeviceLabel, ownType, unreadWithoutSender});
    return ordered;
}

// The stored index tells whether a filter was chosen, while the fingerprint tells which. If index
// 2 was stored and that sender's group now stands first, the result is 0.
int resolveSenderIndex(PendingSenderFilter &pending, const std::vector<SenderGroup> &groups)
{
    int index = pending.index;
    if (index >= 0) {
        index = -1;
        for (std::size_t i = 0; i < groups.size(); ++i) {
            if (sameFingerprint(groups[i].fingerprint, pending.fingerprint)) {
                index = int(i);
                break;
            }
        }
    }
    const auto reset = [&pending] { pending = {}; };
    // A lone group is reported as index 0 rather than -1, so callers see it as the active one.
    if (groups.size() == 1 && index == -1) {
        index = 0;
        reset();
    }
    if (index >= int(groups.size())) {
        index = -1;
        reset();
    }
    return index;
}

void rememberSenderIndex(PendingSenderFilter &pending, const std::vector<SenderGroup> &groups,
                         int index)
{
    // An index of -1, the choice of all senders, takes this path too and clears the memory.
    if (groups.size() < 2 || index < 0 || index >= int(groups.size())) {
        pending = {};
        return;
    }
    pending = {index, groups[std::size_t(index)].fingerprint};
}

std::vector<int> visibleEntryIndexes(const InboxHistory &history,
                                     const std::vector<SenderGroup> &groups, int senderIndex)
{
    std::vector<int> visible;
    visible.reserve(history.size());
    // With fewer than two groups there is nothing to filter out, so every position is returned
    // whatever the index.
    const bool filtered = groups.size() > 1 && senderIndex >= 0 && senderIndex < int(groups.size());
    for (std::size_t i = 0; i < history.size(); ++i) {
        if (!filtered ||
            sameFingerprint(history[i].fingerprint, groups[std::size_t(senderIndex)].fingerprint))
            visible.push_back(int(i));
    }
    return visible;
}

const SenderGroup *groupOfEntry(const std::vector<SenderGroup> &groups,
                                const core::HistoryEntry &entry)
{
    for (const auto &group : groups)
        if (sameFingerprint(group.fingerprint, entry.fingerprint))
            return &group;
    return nullptr;
}

QString senderChipLabel(const QString &name)
{
    // Counted in characters as the user sees them, so a cut never splits a pair.
    const QList<uint> codePoints = name.toUcs4();
    // A name of 33 code points becomes 29 plus three dots, 32 in all; one of 32 stays whole. A
    // character outside the basic plane counts once here, though it takes two QChars.
    if (codePoints.size() <= 32)
        return name;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()), 29) +
           QStringLiteral("...");
}

int activeUnreadCount(const std::vector<SenderGroup> &groups, int senderIndex)
{
    // An index outside the list, such as -1, falls through to the sum over the groups.
    if (senderIndex >= 0 && senderIndex < int(groups.size()))
        return groups[std::size_t(senderIndex)].unreadCount;
    int total = 0;
    for (const auto &group : groups)
        total += group.unreadCount;
    return total;
}

// A width of 800 without touchCompact leaves 780 usable, and (780 + 111) / 220 is 4.05, so 4
// columns. The third column appears at a usable width of 549, where the quotient reaches 3;
// anything narrower, even zero, gives 2.
int inboxGridColumns(double width, bool touchCompact)
{
    const double margin = touchCompact ? 0 : kGridSideMargin;
    const double usable = std::max(0.0, width - 2 * margin);
    return std::max(2, int(std::floor((usable + 111) / 220)));
}

QString formatEntryDateTime(const QDateTime &timestamp, const QString &languageTag)
{
    static SkeletonFormats formats;
    return formats.format(languageTag, timestamp);
}

QString entrySubtitle(const core::HistoryEntry &entry, const std::optional<QString> &senderName,
                      bool allSenders, const QString &languageTag)
{
    QString subtitle = core::formatFileSize(entry.fileSize) + kSeparator +
                       formatEntryDateTime(entry.timestamp, languageTag);
    if (allSenders && senderName)
        subtitle = *senderName + kSeparator + subtitle;
    return subtitle;
}

SessionCardSummary summarizeReceiveSession(const core::ReceiveSessionState &session,
                                           const std::optional<core::TransferProgress> &progress,
                                           const std::vector<core::FavoriteDevice> &favorites)
{
    SessionCardSummary summary;
    const auto *favorite = favoriteWith(favorites, session.sender.fingerprint);
    summary.senderName = favorite ? favoriteName(*favorite) : session.sender.alias;
    summary.deviceType = session.sender.deviceType;
    qint64 offeredBytes = 0;
    for (const auto &[id, file] : session.files) {
        // Skipped files count in neither the bytes nor the number of files. With sizes 10, 20 and
        // 30 and the second skipped, the summary has 2 files and 40 offered bytes.
        if (file.status == core::FileStatus::skipped)
            continue;
        offeredBytes += file.file.size;
        ++summary.fileCount;
        // Failed files count as done, so doneCount can reach fileCount even when some files did
        // not arrive.
        if (file.status == core::FileStatus::finished || file.status == core::FileStatus::failed)
            ++summary.doneCount;
        if (file.status == core::FileStatus::sending) {
            // Tested before the increment, so the name comes from the first file being sent and
            // later ones do not replace it.
            if (summary.sendingCount == 0)
                summary.currentFileName = file.desiredName.value_or(file.file.fileName);
            ++summary.sendingCount;
        }
    }
    // A progress record takes precedence; until there is one, the total comes from the offered
    // sizes and nothing counts as transferred.
    summary.totalBytes = progress ? progress->totalBytes : offeredBytes;
    summary.transferredBytes = progress ? progress->transferredBytes : 0;
    summary.startTime = session.startTime;
    summary.sending = session.status == core::SessionStatus::sending;
    return summary;
}

// Works on the text of the name and does not check that the file exists. A relative name with
// subfolders such as "a/b.txt" is accepted.
std::optional<QString> receivedFilePath(const QString &receiveFolder, const QString &fileName)
{
    // A backslash is refused on every platform, because the split below knows "/" as the one
    // separator.
    if (fileName.isEmpty() || QDir::isAbsolutePath(fileName) ||
        fileName.contains(QLatin1Char('\\')))
        return std::nullopt;
    const QStringList segments = fileName.split(QLatin1Char('/'));
    // The test for empty segments also refuses "a//b" and a name that ends in "/".
    for (const QString &segment : segments)
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return std::nullopt;
    return QDir(receiveFolder).filePath(fileName);
}

} // namespace zarvelo::ui

/*
 * Saves, opens, marks, deletes and shares received files for the inbox. The free functions do the
 * blocking disk work and build the clipboard and drag lists; the InboxActions coroutines ask their
 * questions through the ports, send copies to a worker thread, change the history through the
 * notifier and report in message bars. A save runs in a fixed order: choose a place, copy, report,
 * then remove the saved entries if that setting is on. The object can be destroyed while a
 * coroutine waits, so a shared flag, cleared by the destructor, tells the coroutine whether
 * members may still be used.
 */
#include "ui/inbox/inbox_actions.h"

#include "core/error_text.h"
#include "core/logger.h"
#include "i18n/current_texts.h"
#include "protocol/receive/receive_history_notifier.h"
#include "protocol/receive/received_names.h"
#include "protocol/receive/upload_errors.h"
#include "protocol/transfer/off_loop.h"
#include "ui/inbox/inbox_rules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSaveFile>
#include <QSet>

namespace zarvelo::ui {

namespace {

// The last number tried. The plain name and the numbers 2 to 10000 make 10000 candidates, and the
// error text in resolveCopyDestination spells that figure out, so change both together.
constexpr int kMaxNumberedName = 10000;
constexpr qint64 kCopyChunk = 1 << 20;

QString lastComponent(const QString &folder)
{
    // cleanPath drops a trailing slash, which would leave fileName() empty: "/home/u/Docs/" gives
    // "Docs". The root has no last part, so its path is shown instead.
    const QString name = QFileInfo(QDir::cleanPath(folder)).fileName();
    return name.isEmpty() ? QDir::cleanPath(folder) : name;
}

} // namespace

QString resolveCopyDestination(const QString &fileName, bool overwrite, const QString &folder)
{
    // The file name may hold folders: "trip/a.txt" splits into the folder "trip", made below the
    // target, and the name "a.txt". split() keeps empty parts, so takeLast() has an element even
    // for an empty path.
    QStringList parts = protocol::sanitizeRelativePath(fileName).split(QLatin1Char('/'));
    const QString last = parts.takeLast();
    const QDir target(parts.isEmpty() ? folder : QDir(folder).filePath(parts.join(QLatin1Char('/'))));
    // mkpath also succeeds when the folder already exists. It runs for both overwrite settings,
    // because the copy needs the folder for its temporary file.
    if (!QDir().mkpath(target.path()))
        throw protocol::FileSystemError(
            QStringLiteral("Could not create the folder ") + QDir::toNativeSeparators(target.path()),
            target.path());
    if (overwrite)
        return target.filePath(last);
    // Any entry of that name counts as taken, a folder too: a copy never lands inside it.
    const auto taken = [](const QString &path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); };
    // exists() follows links and is false when the link's target is gone, so the test above asks
    // isSymLink() too and treats such a name as taken.
    if (!taken(target.filePath(last)))
        return target.filePath(last);
    // Numbers start at 2 because the plain name counts as the first. The name is found free but
    // not reserved, so the copy should follow directly.
    for (int k = 2; k <= kMaxNumberedName; ++k) {
        const QString candidate = target.filePath(protocol::numberedFileName(last, k));
        if (!taken(candidate))
            return candidate;
    }
    throw protocol::FileSystemError(
        QStringLiteral("Could not find an available file name after 10000 attempts"),
        target.filePath(last));
}

CopyOutcome copyReceivedFile(const QString &source, const QString &destination)
{
    // canonicalFilePath() resolves links and is empty for a path that does not exist. Without the
    // empty test, a missing source and a new destination would compare equal and pass for the same
    // file, instead of failing at open with a reason.
    const QString sourceReal = QFileInfo(source).canonicalFilePath();
    const QString destinationReal = QFileInfo(destination).canonicalFilePath();
    if (!sourceReal.isEmpty() && sourceReal == destinationReal)
        return CopyOutcome::sameFile;
    const auto fail = [&](const QString &reason) {
        throw protocol::FileSystemError(QStringLiteral("Could not copy %1 to %2: %3")
                                            .arg(QFileInfo(source).fileName(),
                                                 QDir::toNativeSeparators(destination), reason),
                                        destination);
    };
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        fail(input.errorString());
    // QSaveFile writes beside the destination and renames over it only on commit, so a
    // failed or cut-off copy leaves an existing file as it was.
    QSaveFile output(destination);
    // Where no temporary file can be created, open() then fails instead of writing straight into
    // the existing destination.
    output.setDirectWriteFallback(false);
    if (!output.open(QIODevice::WriteOnly))
        fail(output.errorString());
    QByteArray chunk;
    // Reading in chunks of 1 MiB keeps memory use flat for large files: a 2.5 MiB file takes three
    // rounds, the last of 0.5 MiB. An empty chunk is an error only when the device reports one.
    while (!input.atEnd()) {
        chunk = input.read(kCopyChunk);
        if (chunk.isEmpty() && input.error() != QFileDevice::NoError)
            fail(input.errorString());
        // A short write counts as a failure. The throw leaves the QSaveFile uncommitted, and its
        // destructor discards the temporary file.
        if (output.write(chunk) != chunk.size())
            fail(output.errorString());
    }
    if (!output.commit())
        fail(output.errorString());
    return CopyOutcome::copied;
}

QStringList existingNamesIn(const QString &folder, const std::vector<core::HistoryEntry> &entries)
{
    QStringList names;
    // Names are cleaned as in resolveCopyDestination, so the path tested is the one an overwriting
    // copy would use. The list returns the names as the history holds them, for showing in the
    // question.
    for (const auto &entry : entries)
        if (QFileInfo::exists(QDir(folder).filePath(protocol::sanitizeRelativePath(entry.fileName))))
            names.append(entry.fileName);
    return names;
}

QMimeData *clipboardFileList(const QList<QUrl> &files)
{
    // The object has no parent: it belongs to the caller until it is handed to the clipboard port.
    auto *data = new QMimeData;
    data->setUrls(files);
    QByteArray copied = "copy";
    for (const QUrl &url : files)
        copied += '\n' + url.toEncoded();
    data->setData(QStringLiteral("x-special/gnome-copied-files"), copied);
    return data;
}

QList<QUrl> inboxDragUrls(const QString &receiveFolder, const core::HistoryEntry &dragged,
                          const std::vector<core::HistoryEntry> &selectedVisible)
{
    QList<QUrl> urls;
    const auto add = [&](const core::HistoryEntry &entry) {
        if (const auto path = receivedFilePath(receiveFolder, entry.fileName))
            urls.append(QUrl::fromLocalFile(*path));
    };
    // An entry whose path cannot be resolved adds nothing, so the list can be shorter than the
    // selection, or empty.
    add(dragged);
    // One selected entry is no group to carry along: it may not even be the one dragged.
    if (selectedVisible.size() < 2)
        return urls;
    for (const auto &entry : selectedVisible)
        if (entry.id != dragged.id)
            add(entry);
    return urls;
}

InboxActions::InboxActions(protocol::ReceiveHistoryNotifier &history,
                           std::function<QString()> receiveFolder, InboxPorts ports)
    : m_history(history)
    , m_receiveFolder(std::move(receiveFolder))
    , m_ports(std::move(ports))
{
    // One thread makes the copies run one after another, so two saves of this object do not search
    // for a free name at the same time.
    m_pool.setMaxThreadCount(1);
}

InboxActions::~InboxActions()
{
    *m_alive = false;
    // The flag is cleared first, so a coroutine that resumes later sees it. The wait then lets a
    // running copy finish before the members go.
    m_pool.waitForDone();
}

std::optional<QString> InboxActions::filePathOf(const core::HistoryEntry &entry) const
{
    return receivedFilePath(m_receiveFolder(), entry.fileName);
}

void InboxActions::toast(Toast toast) const
{
    // An unset mounted port counts as on screen; an unset showToast port drops the message.
    if (m_ports.showToast && (!m_ports.mounted || m_ports.mounted()))
        m_ports.showToast(std::move(toast));
}

QString noApplicationToOpen(const QString &path)
{
    return QStringLiteral("No application could open %1").arg(path);
}

// A copy of the ports it needs: the "Open" of a message bar can run after the page went.
std::function<void()> InboxActions::opener(QString path) const
{
    return [openUrl = m_ports.openUrl, showToast = m_ports.showToast, mounted = m_ports.mounted,
            path = std::move(path)] {
        // Without an openUrl port this ends as quietly as after a successful open.
        if (!openUrl || openUrl(QUrl::fromLocalFile(path)))
            return;
        core::Logger(QStringLiteral("Init")).warning(noApplicationToOpen(path));
        if (showToast && (!mounted || mounted()))
            showToast(errorToast(noApplicationToOpen(path)));
    };
}

QCoro::Task<bool> InboxActions::offLoop(std::function<void()> work)
{
    // The flag is copied into the coroutine's frame, because after the wait the object, and
    // m_alive with it, may be gone. Exceptions from the work pass through to the caller's
    // co_await.
    const std::shared_ptr<bool> alive = m_alive;
    co_await protocol::runOffLoop(m_pool, std::move(work));
    co_return *alive;
}

QCoro::Task<void> InboxActions::markAllRead(bool allSenders, std::optional<QString> fingerprint,
                                            int count)
{
    const auto alive = m_alive;
    auto marking = m_history.markHistoryRead([allSenders, fingerprint](const core::HistoryEntry &entry) {
        return entry.unread && (allSenders || sameFingerprint(entry.fingerprint, fingerprint));
    });
    co_await std::move(marking);
    // The count does not limit what is marked, it only picks the message: 1 gives the singular
    // text, 5 the counted one, and 0 or less marks without a message.
    if (!*alive || count <= 0)
        co_return;
    const auto &notices = i18n::currentTexts()->notices();
    toast(infoToast(count == 1 ? notices.markedAsRead() : notices.markedAsReadCount(count)));
}

QCoro::Task<void> InboxActions::openEntry(core::HistoryEntry entry)
{
    const auto alive = m_alive;
    if (const auto path = filePathOf(entry))
        opener(*path)();
    // The entry is marked as read even when its file could not be opened, since the result of
    // opening is not consulted.
    if (!entry.unread)
        co_return;
    auto marking = m_history.markHistoryRead(
        [id = entry.id](const core::HistoryEntry &candidate) { return candidate.id == id; });
    co_await std::move(marking);
}

QCoro::Task<void> InboxActions::saveEntry(core::HistoryEntry entry)
{
    const auto alive = m_alive;
    auto choosing = m_ports.chooseSaveFile(entry.fileName);
    const std::optional<QString> chosen = co_await std::move(choosing);
    // A cancelled dialog, an empty path and a destroyed object end the save alike, before the disk
    // is touched.
    if (!*alive || !chosen || chosen->isEmpty())
        co_return;
    const auto source = filePathOf(entry);
    CopyOutcome outcome = CopyOutcome::copied;
    std::exception_ptr failure;
    if (!source) {
        failure = std::make_exception_ptr(protocol::FileSystemError(
            QStringLiteral("The file of this entry lies outside the receive folder"), entry.fileName));
    } else {
        const QString destination = *chosen;
        const QString from = *source;
        // The worker writes into the outcome variable of this suspended coroutine, so the result
        // may be read only after the co_await below. Paths are captured by value.
        auto copying = offLoop([&outcome, from, destination] {
            outcome = copyReceivedFile(from, destination);
        });
        try {
            if (!co_await std::move(copying))
                co_return;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        toast(errorToast(core::errorText(failure)));
        co_return;
    }
    const QString folder = QFileInfo(*chosen).absolutePath();
    toast(infoToast(i18n::currentTexts()->notices().savedTo(lastComponent(folder)),
                    i18n::currentTexts()->common().open(), opener(folder)));
    // Saved onto itself: deleting the entry now would delete the only copy.
    if (m_ports.deleteSaved && m_ports.deleteSaved() && outcome == CopyOutcome::copied) {
        auto deleting = m_history.deleteHistoryEntryAndFile(entry.id);
        co_await std::move(deleting);
    }
}

QCoro::Task<SelectionOutcome> InboxActions::saveSelected(std::vector<core::HistoryEntry> entries)
{
    const auto alive = m_alive;
    // Nothing to save counts as finished, so the selection ends; deleteSelected answers stopped
    // for an empty list.
    if (entries.empty())
        co_return SelectionOutcome::finished;
    auto picking = m_ports.pickSaveFolder(i18n::currentTexts()->selection().save());
    const std::optional<QString> folder = co_await std::move(picking);
    if (!*alive || !folder || folder->isEmpty())
        co_return SelectionOutcome::stopped;

    // This stays false when no name clashes. Two selected entries with the same name then still
    // get separate files: the first takes the plain name, the second finds it taken and gets
    // number 2.
    bool overwrite = false;
    const QStringList existing = existingNamesIn(*folder, entries);
    if (!existing.isEmpty()) {
        auto asking = m_ports.askOverwrite(existing.join(QLatin1Char('\n')));
        const std::optional<bool> answer = co_await std::move(asking);
        if (!*alive || !answer)
            co_return SelectionOutcome::stopped;
        overwrite = *answer;
    }

    QStringList removable;
    int saved = 0;
    bool anyError = false;
    // A failed entry shows its own error and the loop goes on, so one missing file does not hold
    // up the rest. Destroyed actions end the whole run.
    for (const auto &entry : entries) {
        const auto source = filePathOf(entry);
        CopyOutcome outcome = CopyOutcome::copied;
        std::exception_ptr failure;
        if (!source) {
            failure = std::make_exception_ptr(protocol::FileSystemError(
                QStringLiteral("The file of this entry lies outside the receive folder"),
                entry.fileName));
        } else {
            const QString from = *source;
            const QString name = entry.fileName;
            const QString into = *folder;
            auto copying = offLoop([&outcome, from, name, overwrite, into] {
                outcome = copyReceivedFile(from, resolveCopyDestination(name, overwrite, into));
            });
            try {
                if (!co_await std::move(copying))
                    co_return SelectionOutcome::stopped;
            } catch (...) {
                failure = std::current_exception();
            }
        }
        if (failure) {
            anyError = true;
            toast(errorToast(core::errorText(failure)));
            continue;
        }
        // A file saved onto itself counts as saved but is not listed for removal, because its
        // entry points at the only copy.
        ++saved;
        if (outcome == CopyOutcome::copied)
            removable.append(entry.id);
    }

    // One failure suppresses the success message: of 3 entries with 1 failing, the user sees just
    // the error, yet the 2 copied ones can still be removed below.
    if (saved > 0 && !anyError) {
        const auto &notices = i18n::currentTexts()->notices();
        const QString shown = lastComponent(*folder);
        toast(infoToast(saved == 1 ? notices.savedTo(shown) : notices.savedToCount(saved, shown),
                        i18n::currentTexts()->common().open(), opener(*folder)));
    }
    if (m_ports.deleteSaved && m_ports.deleteSaved() && !removable.isEmpty()) {
        const QSet<QString> ids(removable.begin(), removable.end());
        auto removing = m_history.removeHistoryEntries(
            [ids](const core::HistoryEntry &entry) { return ids.contains(entry.id); });
        co_await std::move(removing);
    }
    co_return SelectionOutcome::finished;
}

QCoro::Task<void> InboxActions::deleteEntry(core::HistoryEntry entry)
{
    const auto alive = m_alive;
    auto deleting = m_history.deleteHistoryEntryAndFile(entry.id);
    co_await std::move(deleting);
    if (*alive)
        toast(infoToast(i18n::currentTexts()->notices().deletedPermanently()));
}

QCoro::Task<SelectionOutcome> InboxActions::deleteSelected(QStringList ids)
{
    const auto alive = m_alive;
    if (ids.isEmpty())
        co_return SelectionOutcome::stopped;
    const auto &confirmations = i18n::currentTexts()->confirmations();
    auto asking = m_ports.confirm(confirmations.deleteSelected(), confirmations.cannotBeUndone());
    const bool yes = co_await std::move(asking);
    if (!*alive || !yes)
        co_return SelectionOutcome::stopped;
    // The ids are captured by value, so the predicate does not depend on this coroutine's locals
    // while the history applies it.
    const QSet<QString> chosen(ids.begin(), ids.end());
    auto removing = m_history.removeHistoryEntries(
        [chosen](const core::HistoryEntry &entry) { return chosen.contains(entry.id); });
    co_await std::move(removing);
    if (!*alive)
        co_return SelectionOutcome::finished;
    // The message counts the ids asked for, not the entries that were found and removed.
    const int n = int(ids.size());
    const auto &notices = i18n::currentTexts()->notices();
    toast(infoToast(n == 1 ? notices.deletedPermanently() : notices.deletedPermanentlyCount(n)));
    co_return SelectionOutcome::finished;
}

void InboxActions::shareEntries(const std::vector<core::HistoryEntry> &entries)
{
    QList<QUrl> urls;
    for (const auto &entry : entries)
        if (const auto path = filePathOf(entry))
            urls.append(QUrl::fromLocalFile(*path));
    // Returning before the QMimeData is built means there is no object left without an owner.
    if (urls.isEmpty() || !m_ports.setClipboard)
        return;
    m_ports.setClipboard(clipboardFileList(urls));
    toast(infoToast(i18n::currentTexts()->notices().copiedToClipboard()));
}

} // namespace zarvelo::ui

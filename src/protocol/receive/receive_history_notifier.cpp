/*
 * Keeps the list of received files in memory, newest first, and brings it to the settings store.
 * Additions are frequent, so they only mark the list dirty and start a timer whose flush writes it
 * later; marking as read and removing write at once. All these changes and the awaited flush take
 * turns on one lock, which is held until the write has ended. What is still unsaved at quit or
 * destruction is written by a blocking call. Removing entries also deletes their files below the
 * receive folder, after the lock is released.
 */
#include "protocol/receive/receive_history_notifier.h"

#include "core/error_text.h"

#include "core/identifiers.h"
#include "core/logger.h"
#include "core/settings_keys.h"
#include "protocol/receive/folder_handle.h"
#include "protocol/receive/upload_errors.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <iterator>

#include <sys/stat.h>

namespace zarvelo::protocol {
namespace {

const core::Logger kControllerLog(QStringLiteral("ReceiveController"));

QString withoutTrailingSeparators(QString folder)
{
    // Stops at one character so that the root folder stays "/" and does not become empty.
    // "/data/in//" becomes "/data/in".
    while (folder.size() > 1 &&
           (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QDir::separator())))
        folder.chop(1);
    return folder;
}

} // namespace

ReceiveHistoryNotifier::ReceiveHistoryNotifier(core::PersistenceService &persistence,
                                               std::shared_ptr<core::TimerSource> timers)
    : core::Notifier<HistoryList>(persistence.getHistory())
    , m_persistence(persistence)
    , m_timers(std::move(timers))
{
    // The blocking flush runs while the application is still shutting down, as nothing can be
    // awaited after the event loop ends. m_quitContext ties the connection to this object's
    // lifetime. Without an application object only the destructor flushes.
    if (auto *application = QCoreApplication::instance()) {
        QObject::connect(application, &QCoreApplication::aboutToQuit, &m_quitContext,
                         [this] { flushPendingSave(); });
    }
}

ReceiveHistoryNotifier::~ReceiveHistoryNotifier()
{
    // Does nothing when the flush at quit succeeded, because that cleared m_dirty.
    flushPendingSave();
}

// Puts the records at the front of the list as unread entries and drops older entries with the
// same file name, since the new file now stands for that name. Entries are built before the lock
// is taken, and saving is left to the timer.
QCoro::Task<void> ReceiveHistoryNotifier::addHistoryEntries(std::vector<NewHistoryRecord> records)
{
    if (records.empty())
        co_return;
    // One time for the whole batch, so files added together carry the same timestamp.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    HistoryList added;
    added.reserve(records.size());
    for (NewHistoryRecord &record : records) {
        core::HistoryEntry entry;
        entry.id = core::newRandomId();
        entry.fileName = std::move(record.fileName);
        entry.fileType = record.fileType;
        entry.fileSize = record.fileSize;
        entry.timestamp = now;
        entry.fingerprint = std::move(record.fingerprint);
        entry.alias = std::move(record.alias);
        entry.unread = true;
        added.push_back(std::move(entry));
    }
    auto guard = co_await m_chain.lock();
    QSet<QString> names;
    for (const auto &entry : added)
        names.insert(entry.fileName);
    // One received file, the usual case, is compared by its name alone: hashing the name of
    // every entry of a long history for each file cost more than the file.
    const auto replaced = [&names, &added](const core::HistoryEntry &entry) {
        return added.size() == 1 ? entry.fileName == added.front().fileName
                                 : names.contains(entry.fileName);
    };
    // New entries always change the list. It is rebuilt in place by moving entries, so a
    // received file costs no copy and no comparison of the whole history.
    mutate([&](HistoryList &list) {
        // Must run before the insert: the comparison reads names from added, which the insert
        // moves out, and afterwards it would also match the new entries. Two records of one batch
        // with the same name therefore both stay.
        std::erase_if(list, replaced);
        list.insert(list.begin(), std::make_move_iterator(added.begin()),
                    std::make_move_iterator(added.end()));
    });
    // Set while the lock is held, so a flush cannot clear the mark for a change it did not write.
    m_dirty = true;
    schedulePersistHistory();
}

void ReceiveHistoryNotifier::schedulePersistHistory()
{
    // Every change replaces the held timer, so several files received in quick succession can
    // share one write.
    m_saveTimer = m_timers->start(kSaveDelay, false, [this] {
        m_saveTimer.reset();
        // The lambda captures nothing and takes the notifier as a parameter: parameters are copied
        // into the coroutine frame, while captures would be lost with the temporary lambda at the
        // first suspension.
        [](ReceiveHistoryNotifier *self) -> QCoro::Task<void> {
            try {
                co_await self->flushHistory();
            } catch (...) {
                // The change stays pending; the next change or the session's end writes it.
            }
        }(this);
    });
}

QCoro::Task<void> ReceiveHistoryNotifier::flushHistory()
{
    if (!m_dirty)
        co_return;
    m_saveTimer.reset();
    auto guard = co_await m_chain.lock();
    // Checked again because another writer may have saved the list while this call waited for the
    // lock.
    if (!m_dirty)
        co_return;
    auto writing = writeHistory(state());
    co_await std::move(writing);
    // Reached only after a successful write. If the write throws, the mark stays set and a later
    // flush tries again.
    m_dirty = false;
}

void ReceiveHistoryNotifier::flushPendingSave()
{
    if (!m_dirty)
        return;
    m_saveTimer.reset();
    try {
        // Writes the whole current list without awaiting, since neither the destructor nor the
        // quit signal can wait for a coroutine.
        m_persistence.applyBlocking({historyChange(state())});
        m_dirty = false;
    } catch (const std::exception &error) {
        // Swallowed after logging, because an exception must not leave the destructor.
        kControllerLog.warning(QStringLiteral("Could not flush receive history"),
                               QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void>
ReceiveHistoryNotifier::markHistoryRead(std::function<bool(const core::HistoryEntry &)> matches)
{
    // The lock covers reading the list, changing the copy and writing it, so an addition in
    // between cannot be overwritten by an older copy.
    auto guard = co_await m_chain.lock();
    HistoryList next = state();
    for (auto &entry : next) {
        if (matches(entry))
            entry.unread = false;
    }
    setState(next);
    auto writing = writeHistoryNow(next);
    co_await std::move(writing);
}

QCoro::Task<void> ReceiveHistoryNotifier::deleteHistoryEntryAndFile(QString id)
{
    QString fileName;
    {
        auto guard = co_await m_chain.lock();
        const auto found =
            std::find_if(state().begin(), state().end(),
                         [&id](const core::HistoryEntry &entry) { return entry.id == id; });
        if (found == state().end())
            co_return;
        // Copied out before setState, which replaces the list that found points into.
        fileName = found->fileName;
        HistoryList next = state();
        // The iterator belongs to the current list, not to the copy, so it is turned into an
        // index: the third entry is erased at begin() + 2.
        next.erase(next.begin() + (found - state().begin()));
        setState(next);
        auto writing = writeHistoryNow(next);
        co_await std::move(writing);
    }
    // Runs after the entry is gone from the list and the store. If the write throws, this is not
    // reached and the file stays.
    deleteReceivedFile(fileName);
}

// Splits the list in one pass into names to delete and entries to keep, and returns the names in
// list order. A name is returned even when its file could not be deleted.
QCoro::Task<QStringList> ReceiveHistoryNotifier::removeHistoryEntries(
    std::function<bool(const core::HistoryEntry &)> matches)
{
    QStringList names;
    {
        auto guard = co_await m_chain.lock();
        HistoryList kept;
        for (const auto &entry : state()) {
            if (matches(entry))
                names.append(entry.fileName);
            else
                kept.push_back(entry);
        }
        setState(kept);
        auto writing = writeHistoryNow(kept);
        co_await std::move(writing);
    }
    for (const QString &name : names)
        deleteReceivedFile(name);
    co_return names;
}

// Encodes the full list as an array of texts under a single key, so each write replaces the stored
// history as a whole.
core::StoreChange ReceiveHistoryNotifier::historyChange(const HistoryList &list)
{
    core::StoreValue texts = core::StoreValue::array();
    for (const auto &entry : list)
        texts.push_back(core::encodeHistoryEntry(entry).toStdString());
    return core::StoreChange{QString::fromLatin1(core::settings_keys::history), std::move(texts)};
}

QCoro::Task<void> ReceiveHistoryNotifier::writeHistory(const HistoryList &list)
{
    // The list is encoded before the task is returned, so the reference is not needed while the
    // write is pending.
    return m_persistence.apply({historyChange(list)});
}

QCoro::Task<void> ReceiveHistoryNotifier::writeHistoryNow(const HistoryList &list)
{
    // The list written here already contains earlier unsaved additions, so their timer is dropped
    // and the mark cleared below. Callers must hold m_chain; otherwise an addition made during the
    // write would lose its mark.
    m_saveTimer.reset();
    auto writing = writeHistory(list);
    co_await std::move(writing);
    m_dirty = false;
}

void ReceiveHistoryNotifier::deleteReceivedFile(const QString &fileName) const
{
    // The stored names are ours, but the settings file can be edited by hand and the
    // folders below the receive folder by anyone: the delete walks down real folders
    // only (a link on the way stops it), stays inside the receive folder, and never
    // removes a folder.
    if (QDir::isAbsolutePath(fileName))
        return;
    const QString folder = m_persistence.defaultReceiveFolder();
    try {
        // "sub/a.txt" gives the folder list "sub" and the name "a.txt". An empty name leaves no
        // segments and ends the call.
        QStringList segments = fileName.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (segments.isEmpty())
            return;
        const QString name = segments.takeLast();
        const FolderHandle parent = FolderHandle::open(folder, segments, false);
        const auto info = parent.stat(name);
        if (!info || S_ISDIR(info->st_mode))
            return;
        parent.remove(name);
    } catch (const FileSystemError &) {
        // A file that cannot be deleted stays; the entry is gone all the same.
    }
}

QString relativeToFolder(const QString &path, const QString &folder)
{
    const QString base = withoutTrailingSeparators(folder);
    // With the folder "/data/in/" the path "/data/in/sub/a.txt" becomes "sub/a.txt". A path equal
    // to the folder has no file part and comes back unchanged.
    if (base.isEmpty() || path.size() <= base.size() + 1 || !path.startsWith(base))
        return path;
    const QChar next = path.at(base.size());
    // A shared prefix is not enough: "/data/inbox/a.txt" also starts with "/data/in", but the next
    // character is "b", so the path is returned whole.
    if (next != QLatin1Char('/') && next != QDir::separator())
        return path;
    return QDir::fromNativeSeparators(path.mid(base.size() + 1));
}

// Turns a saved file into one history record and keeps any failure from the caller, since the file
// itself has already arrived. Errors of the delayed disk write do not show up here, because adding
// only starts the timer.
QCoro::Task<void> recordReceivedFile(ReceiveHistoryNotifier &history,
                                     core::NetworkLogNotifier &networkLog, QString folder,
                                     QString savedPath, core::ReceivingFile receivingFile,
                                     core::Device sender)
{
    std::vector<NewHistoryRecord> records(1);
    records[0].fileName = relativeToFolder(savedPath, folder);
    records[0].fileType = receivingFile.file.fileType;
    records[0].fileSize = receivingFile.file.size;
    records[0].fingerprint = sender.fingerprint;
    records[0].alias = sender.alias;
    std::exception_ptr failure;
    try {
        co_await history.addHistoryEntries(std::move(records));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    const QString error = core::errorText(failure);
    kControllerLog.warning(QStringLiteral("Could not persist receive history"), error);
    core::addNetworkLog(networkLog,
                        QStringLiteral("[TCP] Could not persist receive history: ") + error);
}

// Writes pending changes now instead of waiting for the timer, and reports a failure to both logs
// without throwing. The list stays dirty then, so the change is not forgotten.
QCoro::Task<void> flushReceiveHistory(ReceiveHistoryNotifier &history,
                                      core::NetworkLogNotifier &networkLog)
{
    std::exception_ptr failure;
    try {
        co_await history.flushHistory();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    const QString error = core::errorText(failure);
    kControllerLog.warning(QStringLiteral("Could not flush receive history"), error);
    core::addNetworkLog(networkLog,
                        QStringLiteral("[TCP] Could not flush receive history: ") + error);
}

const core::Provider<ReceiveHistoryNotifier> receiveHistoryProvider{
    "receiveHistoryProvider", [](core::StateContainer &container) {
        // Persistence is read first because the notifier's constructor loads the stored history
        // from it right away.
        return std::make_shared<ReceiveHistoryNotifier>(container.read(core::persistenceProvider));
    }};

} // namespace zarvelo::protocol

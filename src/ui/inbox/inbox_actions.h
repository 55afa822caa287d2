#pragma once

#include "core/history_entry.h"
#include "ui/common/navigator.h"

#include <QList>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QMimeData;

namespace zarvelo::protocol {
class ReceiveHistoryNotifier;
}

namespace zarvelo::ui {

// What the inbox's actions ask of the desktop and the window. The program wires them to
// the file dialogs, the navigator and the clipboard; tests answer them by script.
struct InboxPorts
{
    // The save dialog with a suggested name; none when nothing was chosen.
    std::function<QCoro::Task<std::optional<QString>>(QString suggestedName)> chooseSaveFile;
    // The folder picker with its confirm text; none when nothing was chosen.
    std::function<QCoro::Task<std::optional<QString>>(QString confirmText)> pickSaveFolder;
    // The overwrite question for names one per line: true overwrite, false keep, none stop.
    std::function<QCoro::Task<std::optional<bool>>(QString names)> askOverwrite;
    // A yes/no confirmation.
    std::function<QCoro::Task<bool>(QString title, QString message)> confirm;
    // Hands a file or folder to the desktop's own handler (never a command line); false
    // when nothing could take it.
    std::function<bool(const QUrl &)> openUrl;
    std::function<void(QMimeData *)> setClipboard;
    std::function<void(Toast)> showToast;
    // Whether the page is still on screen; message bars are skipped when it is not.
    std::function<bool()> mounted;
    std::function<bool()> deleteSaved;
};

// Where an entry's file goes in `folder`: its cleaned name, or with `overwrite` off the
// first free numbered name. Creates the folders on the way. Throws FileSystemError when
// no name is free. Blocking.
QString resolveCopyDestination(const QString &fileName, bool overwrite, const QString &folder);

// How a copy ended.
enum class CopyOutcome { copied, sameFile };

// Copies `source` to `destination` through a temporary name beside it, so an existing
// destination is replaced only by a complete copy. The same file (by canonical path) is
// left alone. Throws FileSystemError with the reason. Blocking.
CopyOutcome copyReceivedFile(const QString &source, const QString &destination);

// The names in the folder that the entries would overwrite.
QStringList existingNamesIn(const QString &folder, const std::vector<core::HistoryEntry> &entries);

// The clipboard form of a list of files: "text/uri-list" and the file managers'
// "x-special/gnome-copied-files", so they paste as files.
QMimeData *clipboardFileList(const QList<QUrl> &files);

// The files a drag of `dragged` carries: its own first, then every other selected
// visible entry when at least two are selected.
QList<QUrl> inboxDragUrls(const QString &receiveFolder, const core::HistoryEntry &dragged,
                          const std::vector<core::HistoryEntry> &selectedVisible);

// The error bar's text when no application could open a file or folder.
QString noApplicationToOpen(const QString &path);

// Whether an action on a selection went through (the selection then ends) or was
// stopped at a question (the selection stays).
enum class SelectionOutcome { finished, stopped };

// The inbox's operations on received files. The history changes go through the
// history's own queue; copies run on a worker thread.
class InboxActions
{
public:
    InboxActions(protocol::ReceiveHistoryNotifier &history, std::function<QString()> receiveFolder,
                 InboxPorts ports);

    std::optional<QString> filePathOf(const core::HistoryEntry &entry) const;

    // Every unread entry, or only those of one sender; `count` is what the page showed.
    QCoro::Task<void> markAllRead(bool allSenders, std::optional<QString> fingerprint, int count);
    QCoro::Task<void> openEntry(core::HistoryEntry entry);
    QCoro::Task<void> saveEntry(core::HistoryEntry entry);
    QCoro::Task<SelectionOutcome> saveSelected(std::vector<core::HistoryEntry> entries);
    QCoro::Task<void> deleteEntry(core::HistoryEntry entry);
    QCoro::Task<SelectionOutcome> deleteSelected(QStringList ids);
    void shareEntries(const std::vector<core::HistoryEntry> &entries);

    const InboxPorts &ports() const { return m_ports; }

private:
    void toast(Toast toast) const;
    // Opens a file or folder; when nothing could, says so in an error bar.
    std::function<void()> opener(QString path) const;
    // Runs blocking disk work on the worker thread; false when the actions went away
    // meanwhile (the caller then touches nothing of them).
    QCoro::Task<bool> offLoop(std::function<void()> work);

    protocol::ReceiveHistoryNotifier &m_history;
    std::function<QString()> m_receiveFolder;
    InboxPorts m_ports;
    QThreadPool m_pool;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
    ~InboxActions();
};

} // namespace zarvelo::ui

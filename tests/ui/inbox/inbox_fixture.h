/*
 * Gives the inbox tests a working state container over a temporary receive folder, with dialogs
 * and desktop calls answered from plain fields. A test fills the history through receive(), sets
 * the answer fields and hands ports() to the code it exercises. The ports note what they were
 * asked or given in questions, toasts, opened and clipboard, which the test then compares. They
 * hold a pointer to the fixture, so it must stay in place and outlive whatever uses them.
 */
#pragma once

#include "core/key_value_store.h"
#include "core/persistence_service.h"
#include "core/settings_fakes.h"
#include "core/state_container.h"
#include "protocol/receive/receive_history_notifier.h"
#include "support/test_env.h"
#include "ui/inbox/inbox_actions.h"

#include <QDir>
#include <QFile>
#include <QMimeData>

#include <memory>

namespace zarvelo::test {

// Without a fingerprint the entry has no sender. Size and local time are fixed so that texts built
// from them can be expected literally: 2048 bytes reads "2 KB" and 14:07 reads "2:07 PM" in
// English.
inline core::HistoryEntry historyEntry(QString id, QString fileName,
                                       std::optional<QString> fingerprint = std::nullopt,
                                       std::optional<QString> alias = std::nullopt,
                                       bool unread = true)
{
    core::HistoryEntry entry;
    entry.id = std::move(id);
    entry.fileName = std::move(fileName);
    entry.fileSize = 2048;
    entry.timestamp = QDateTime(QDate(2026, 3, 5), QTime(14, 7));
    entry.fingerprint = std::move(fingerprint);
    entry.alias = std::move(alias);
    entry.unread = unread;
    return entry;
}

inline void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// A file that can't be opened gives "<missing>", which keeps it apart from one that exists but is
// empty.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A container with settings in memory over a temporary receive folder, and ports that
// answer the way a test scripts them and record what the user would have seen.
struct InboxFixture
{
    QString receiveFolder = makeTempDir(QStringLiteral("receive"));
    std::shared_ptr<core::MemoryKeyValueStore> store = std::make_shared<core::MemoryKeyValueStore>();
    core::StateContainer container;

    // The optional answers start empty, so a test that sets nothing gets no path and no overwrite
    // choice. The ports read them when called, so they can still be changed after ports() has run.
    std::optional<QString> saveFileAnswer;
    std::optional<QString> folderAnswer;
    std::optional<bool> overwriteAnswer;
    bool confirmAnswer = true;
    bool deleteSaved = false;
    QStringList questions; // every dialog asked, with its text
    std::vector<ui::Toast> toasts;
    QList<QUrl> opened;
    bool canOpen = true; // whether an application takes what is opened
    std::unique_ptr<QMimeData> clipboard;

    InboxFixture()
    {
        container.supply(core::localePortProvider, std::shared_ptr<core::LocalePort>(std::make_shared<zarvelo::test::RecordingLocalePort>()));
        container.supply(core::persistenceProvider,
                         std::make_shared<core::PersistenceService>(store, receiveFolder));
    }

    protocol::ReceiveHistoryNotifier &history()
    {
        return container.read(protocol::receiveHistoryProvider);
    }

    // The entries are put into the history and their files into the receive folder.
    void receive(const std::vector<core::HistoryEntry> &entries)
    {
        // The content is the entry's id, which shows whose file it is after a move or copy. The
        // entry's fileSize stays at its own value, whatever is written here.
        for (const auto &entry : entries)
            writeFile(QDir(receiveFolder).filePath(entry.fileName), entry.id.toUtf8());
        // This replaces the whole history, while files from an earlier call stay in the folder.
        history().setState(entries);
    }

    QStringList historyIds()
    {
        QStringList ids;
        for (const auto &entry : history().state())
            ids.append(entry.id);
        return ids;
    }

    QStringList toastTexts() const
    {
        QStringList texts;
        for (const auto &toast : toasts)
            texts.append((toast.error ? QStringLiteral("error: ") : QString()) + toast.message);
        return texts;
    }

    ui::InboxPorts ports()
    {
        ui::InboxPorts ports;
        // None of the dialog ports awaits anything, so the question is noted and the answer is
        // ready without an event loop turn.
        ports.chooseSaveFile = [this](QString suggested) -> QCoro::Task<std::optional<QString>> {
            questions.append(QStringLiteral("save as ") + suggested);
            co_return saveFileAnswer;
        };
        ports.pickSaveFolder = [this](QString confirm) -> QCoro::Task<std::optional<QString>> {
            questions.append(QStringLiteral("folder ") + confirm);
            co_return folderAnswer;
        };
        ports.askOverwrite = [this](QString names) -> QCoro::Task<std::optional<bool>> {
            questions.append(QStringLiteral("overwrite ") + names);
            co_return overwriteAnswer;
        };
        ports.confirm = [this](QString title, QString message) -> QCoro::Task<bool> {
            questions.append(title + QLatin1Char(' ') + message);
            co_return confirmAnswer;
        };
        ports.openUrl = [this](const QUrl &url) {
            opened.append(url);
            return canOpen;
        };
        // The fixture takes ownership of the data, and a second call deletes what the first one
        // left.
        ports.setClipboard = [this](QMimeData *data) { clipboard.reset(data); };
        ports.showToast = [this](ui::Toast toast) { toasts.push_back(std::move(toast)); };
        ports.mounted = [] { return true; };
        ports.deleteSaved = [this] { return deleteSaved; };
        return ports;
    }
};

} // namespace zarvelo::test

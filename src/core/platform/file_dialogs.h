#pragma once

#include "core/state_container.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <deque>
#include <memory>
#include <optional>

namespace zarvelo::core {

// What one dialog asked for, as a test or the driver sees it.
enum class FileDialogKind { pickFiles, pickFolder, saveFile };

// The system's file dialogs. Each completes with what the user chose, or none when the
// dialog was cancelled; none of them reads a file's contents.
class FileDialogs
{
public:
    virtual ~FileDialogs() = default;

    // Several existing files of any type.
    virtual QCoro::Task<std::optional<QStringList>> pickFiles(QString title) = 0;
    // One folder, starting in `startFolder` when it is given; `confirmText` labels the
    // button that confirms the choice.
    virtual QCoro::Task<std::optional<QString>> pickFolder(QString confirmText,
                                                           QString startFolder = {}) = 0;
    // Where to save a file; `suggestedPath` gives the folder and name proposed.
    virtual QCoro::Task<std::optional<QString>> saveFile(QString title,
                                                         QString suggestedPath = {}) = 0;
};

// File dialogs that answer from a queue of prepared answers before asking the system
// ones: the end-to-end driver answers the program's next dialog this way, and view tests
// use it alone (without system dialogs every unanswered dialog counts as cancelled).
class AnsweredFileDialogs final : public FileDialogs
{
public:
    // A prepared answer: the chosen paths, or none for a cancel.
    using Answer = std::optional<QStringList>;

    explicit AnsweredFileDialogs(std::shared_ptr<FileDialogs> system = {});

    // The next dialog, of whatever kind, completes with this answer (a folder or save
    // dialog takes the first path).
    void queueAnswer(Answer answer);
    std::size_t pendingAnswers() const { return m_answers.size(); }
    // The kinds and texts (a folder picker's confirm text, else the title) of the dialogs
    // opened so far, oldest first.
    const std::vector<std::pair<FileDialogKind, QString>> &opened() const { return m_opened; }

    QCoro::Task<std::optional<QStringList>> pickFiles(QString title) override;
    QCoro::Task<std::optional<QString>> pickFolder(QString confirmText, QString startFolder) override;
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedPath) override;

private:
    std::optional<Answer> takeAnswer();

    std::shared_ptr<FileDialogs> m_system;
    std::deque<Answer> m_answers;
    std::vector<std::pair<FileDialogKind, QString>> m_opened;
};

// The window's file dialogs, supplied when the window is made; reading it before fails
// with "fileDialogsProvider not initialized".
extern const Provider<FileDialogs> fileDialogsProvider;

} // namespace zarvelo::core

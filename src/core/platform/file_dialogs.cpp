/*
 * Answers file dialogs from a first-in, first-out queue and turns to the system dialogs only when
 * that queue is empty. Each request is first recorded in m_opened, then takes one answer whatever
 * its kind, so answers must be queued in the order the dialogs will open.
 */
#include "core/platform/file_dialogs.h"

namespace zarvelo::core {

const Provider<FileDialogs> fileDialogsProvider{"fileDialogsProvider", {}};

AnsweredFileDialogs::AnsweredFileDialogs(std::shared_ptr<FileDialogs> system)
    : m_system(std::move(system))
{}

void AnsweredFileDialogs::queueAnswer(Answer answer)
{
    m_answers.push_back(std::move(answer));
}

std::optional<AnsweredFileDialogs::Answer> AnsweredFileDialogs::takeAnswer()
{
    // The outer optional says whether an answer was queued; the inner one, when empty, is a queued
    // cancel.
    if (m_answers.empty())
        return std::nullopt;
    Answer answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}

namespace {

std::optional<QString> firstPath(const AnsweredFileDialogs::Answer &answer)
{
    // An empty list counts as a cancel here, whereas pickFiles() returns it as an empty selection.
    if (!answer || answer->isEmpty())
        return std::nullopt;
    return answer->first();
}

} // namespace

QCoro::Task<std::optional<QStringList>> AnsweredFileDialogs::pickFiles(QString title)
{
    m_opened.emplace_back(FileDialogKind::pickFiles, title);
    // This tests the outer optional only, so a queued cancel completes the dialog without reaching
    // m_system.
    if (auto answer = takeAnswer())
        co_return *answer;
    if (!m_system)
        co_return std::nullopt;
    co_return co_await m_system->pickFiles(title);
}

QCoro::Task<std::optional<QString>> AnsweredFileDialogs::pickFolder(QString confirmText,
                                                                    QString startFolder)
{
    m_opened.emplace_back(FileDialogKind::pickFolder, confirmText);
    if (auto answer = takeAnswer())
        co_return firstPath(*answer);
    if (!m_system)
        co_return std::nullopt;
    co_return co_await m_system->pickFolder(confirmText, startFolder);
}

QCoro::Task<std::optional<QString>> AnsweredFileDialogs::saveFile(QString title,
                                                                  QString suggestedPath)
{
    m_opened.emplace_back(FileDialogKind::saveFile, title);
    if (auto answer = takeAnswer())
        co_return firstPath(*answer);
    if (!m_system)
        co_return std::nullopt;
    co_return co_await m_system->saveFile(title, suggestedPath);
}

} // namespace zarvelo::core

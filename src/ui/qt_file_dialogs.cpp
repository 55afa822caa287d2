#include "ui/qt_file_dialogs.h"

#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

#include <qcoro/qcorosignal.h>

namespace zarvelo::ui {

namespace {

// Opens the dialog and waits for it to close; the accepted paths, or none. The dialog is
// deleted whatever happens to the waiting step. It has no parent widget (the window is Qt
// Quick), so window modality would block nothing: it blocks the whole program instead,
// or a click behind it would reach the window.
QCoro::Task<std::optional<QStringList>> runDialog(QFileDialog *dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setWindowModality(Qt::ApplicationModal);
    QPointer<QFileDialog> guard(dialog);
    dialog->show();
    const int result = co_await qCoro(dialog, &QFileDialog::finished);
    if (!guard)
        co_return std::nullopt;
    std::optional<QStringList> chosen;
    if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles();
    dialog->deleteLater();
    co_return chosen;
}

QString homeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

} // namespace

QCoro::Task<std::optional<QStringList>> QtFileDialogs::pickFiles(QString title)
{
    auto *dialog = new QFileDialog(nullptr, title, homeFolder());
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    co_return co_await runDialog(dialog);
}

QCoro::Task<std::optional<QString>> QtFileDialogs::pickFolder(QString confirmText, QString startFolder)
{
    auto *dialog = new QFileDialog(nullptr, QString(),
                                   startFolder.isEmpty() ? homeFolder() : startFolder);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    // In place of Qt's "Choose": the caller names what the choice does ("Save").
    if (!confirmText.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, confirmText);
    const auto chosen = co_await runDialog(dialog);
    if (!chosen)
        co_return std::nullopt;
    co_return chosen->first();
}

QCoro::Task<std::optional<QString>> QtFileDialogs::saveFile(QString title, QString suggestedPath)
{
    auto *dialog = new QFileDialog(nullptr, title,
                                   suggestedPath.isEmpty() ? homeFolder() : suggestedPath);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    const auto chosen = co_await runDialog(dialog);
    if (!chosen)
        co_return std::nullopt;
    co_return chosen->first();
}

} // namespace zarvelo::ui

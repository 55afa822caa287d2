/*
 * Runs the system file picker and puts the picked paths into the send selection; an exception on
 * the way becomes a log line and a toast.
 */
#include "ui/send/pick_files.h"

#include "core/error_text.h"
#include "core/logger.h"
#include "core/platform/file_dialogs.h"
#include "i18n/current_texts.h"
#include "protocol/send/selected_files.h"
#include "ui/common/navigator.h"
#include "ui/send/add_selected_files.h"

namespace zarvelo::ui {

QCoro::Task<void> pickFilesForSend(core::FileDialogs &dialogs,
                                   std::shared_ptr<protocol::SelectedFilesNotifier> selection,
                                   QPointer<Navigator> navigator)
{
    try {
        const QString title = i18n::currentTexts()->sendPage().addFilesToUpload();
        const std::optional<QStringList> picked = co_await dialogs.pickFiles(title);
        if (!picked || picked->isEmpty())
            co_return;
        // The first path that fails throws out of this await, so the add below is reached only
        // with the whole batch converted.
        const QList<core::CrossFile> files = co_await pathsToCrossFiles(*picked);
        addSelectedFiles(*selection, files);
    } catch (...) {
        core::Logger(QStringLiteral("Init"))
            .warning(QStringLiteral("Picking files failed"), core::errorText(std::current_exception()));
        // The window can close while the picker is open, so the pointer is tested again here.
        if (navigator && navigator->mounted())
            navigator->showErrorToast(i18n::currentTexts()->errors().noFilePermission());
    }
}

} // namespace zarvelo::ui

#pragma once

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>

namespace zarvelo::core {
class FileDialogs;
}
namespace zarvelo::protocol {
class SelectedFilesNotifier;
}

namespace zarvelo::ui {

class Navigator;

// The desktop's add action: the system file picker, then the picked files into the send
// selection. A cancel does nothing; any failure leaves the selection as it was and shows
// "No permission to access files" while the window can show it.
QCoro::Task<void> pickFilesForSend(core::FileDialogs &dialogs,
                                   std::shared_ptr<protocol::SelectedFilesNotifier> selection,
                                   QPointer<Navigator> navigator);

} // namespace zarvelo::ui

#pragma once

#include "core/platform/file_dialogs.h"

namespace zarvelo::ui {

// The system's file dialogs through Qt: the platform's own dialogs where the platform
// theme offers them (the desktop portal), Qt's otherwise. Each dialog is modal to the
// whole program and awaited, so the event loop keeps running while it is open.
class QtFileDialogs final : public core::FileDialogs
{
public:
    QCoro::Task<std::optional<QStringList>> pickFiles(QString title) override;
    QCoro::Task<std::optional<QString>> pickFolder(QString confirmText, QString startFolder) override;
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedPath) override;
};

} // namespace zarvelo::ui

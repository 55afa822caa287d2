#pragma once

#include "core/logger.h"
#include "core/platform/tray_icon.h"
#include "core/platform/window_controller.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace zarvelo::core {

// The labels of the tray menu in the current UI language.
struct TrayTexts
{
    QString showApp;
    QString quit;
};

// The image the tray shows: the platform's icon file and whether the system tints it.
struct TrayIconImage
{
    QString path;
    bool isTemplate = false;
};
TrayIconImage trayIconImage();

// Sets up the tray icon and answers its clicks and menu entries.
class TrayHelper final : public TrayEventHandler
{
public:
    TrayHelper(std::shared_ptr<TrayIcon> tray, std::shared_ptr<WindowController> window,
               std::function<TrayTexts()> texts);
    ~TrayHelper() override;

    // (Re)builds the icon, its menu in the current language and its tooltip. A failure
    // is logged and leaves the rest undone; it never reaches the caller.
    void initTray();

    QCoro::Task<void> handleIconClick();
    QCoro::Task<void> handleMenuItemClick(QString key);

    void onTrayIconClick() override;
    void onTrayIconRightClick() override;
    void onTrayMenuItemClick(const QString &key) override;

private:
    std::shared_ptr<TrayIcon> m_tray;
    std::shared_ptr<WindowController> m_window;
    std::function<TrayTexts()> m_texts;
    Logger m_log{QStringLiteral("TrayHelper")};
};

} // namespace zarvelo::core

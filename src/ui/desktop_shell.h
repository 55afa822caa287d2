#pragma once

#include "core/platform/local_host_channel.h"
#include "core/platform/tray_helper.h"
#include "core/platform/window_controller.h"
#include "core/state_container.h"
#include "ui/qt_app_window.h"
#include "ui/qt_tray_icon.h"

#include <QObject>

#include <memory>

namespace zarvelo::ui {

// The main window and the tray icon, wired to the window logic and to the state
// container: it supplies the display list and the window controller, lends the window
// to the in-process host channel, saves moves and resizes, and turns the close button
// into onWindowClose once the first frame is shown.
//
// Needs a QApplication (the tray menu is a widget). `steps.quit` left empty ends the
// event loop with code 0.
class DesktopShell final : public QObject
{
    Q_OBJECT

public:
    DesktopShell(core::StateContainer &container, core::ExitSteps steps, QObject *parent = nullptr);
    ~DesktopShell() override;

    // The tray icon with its menu in the current UI language; again after a language change.
    void initTray();
    // Minimum size, saved bounds or the centred default size. The window stays hidden.
    QCoro::Task<void> setupWindow();
    void showAppWindow();

    core::WindowController &controller() { return *m_controller; }
    QtAppWindow &window() { return *m_window; }
    QtTrayIcon &tray() { return *m_tray; }

private:
    std::shared_ptr<core::LocalHostChannel> m_hostChannel;
    std::shared_ptr<QtAppWindow> m_window;
    std::shared_ptr<QtTrayIcon> m_tray;
    std::shared_ptr<core::WindowBoundsStore> m_boundsStore;
    std::shared_ptr<core::WindowController> m_controller;
    std::unique_ptr<core::TrayHelper> m_trayHelper;
};

// The tray labels of the current UI language.
core::TrayTexts currentTrayTexts();

} // namespace zarvelo::ui

#pragma once

#include "core/logger.h"
#include "core/platform/app_window.h"
#include "core/platform/host_channel.h"
#include "core/platform/tray_icon.h"
#include "core/platform/window_bounds_store.h"
#include "core/state_container.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace zarvelo::core {

// What leaving the program does besides the window and the tray. Each may be left
// empty while the part that provides it does not exist.
struct ExitSteps
{
    // Tells the peers on the network that this device leaves.
    std::function<QCoro::Task<void>()> sendExitAnnouncement;
    // Writes the receive history that still waits for its delayed save.
    std::function<QCoro::Task<void>()> flushPendingHistory;
    // Ends the event loop with exit code 0.
    std::function<void()> quit;
};

// Places, shows and hides the main window, keeps its bounds, turns the close button
// into hiding to the tray or leaving, and runs the exit sequence once.
class WindowController
{
public:
    WindowController(std::shared_ptr<AppWindow> window, std::shared_ptr<TrayIcon> tray,
                     std::shared_ptr<HostChannel> hostChannel, std::function<bool()> closeToTray,
                     ExitSteps exitSteps);

    // Start-up placement: minimum size, then the saved bounds when they lie on a screen,
    // else the default size centred.
    QCoro::Task<void> setupWindow(const WindowBoundsStore &store);

    // The store the window event handlers save to; until it is set they save nothing.
    void setBoundsStore(std::shared_ptr<WindowBoundsStore> store);

    void showAppWindow();
    void hideAppWindow();
    QCoro::Task<bool> isWindowInFront();

    void onWindowMoved();
    void onWindowResized();
    QCoro::Task<void> onWindowClose();

    // From now on the close button reports to onWindowClose instead of closing.
    void armCloseGuard();

    // Runs once, whoever asks first: removes the tray icon, tells the peers, saves the
    // pending history, destroys the window and ends the program. A failing step is
    // logged and the next one runs, so the program can always be quit.
    QCoro::Task<void> exitApp();
    // The same without the exit announcement, for a caller that has just sent it.
    QCoro::Task<void> endWindow();

    bool isExiting() const { return m_exiting; }

private:
    QCoro::Task<void> runExit(bool announce);

    std::shared_ptr<AppWindow> m_window;
    std::shared_ptr<TrayIcon> m_tray;
    std::shared_ptr<HostChannel> m_hostChannel;
    std::function<bool()> m_closeToTray;
    ExitSteps m_exitSteps;
    std::shared_ptr<WindowBoundsStore> m_boundsStore;
    bool m_exiting = false;
    Logger m_windowLog{QStringLiteral("WindowWatcher")};
    Logger m_trayLog{QStringLiteral("TrayHelper")};
};

// Supplied by the window layer once the window exists.
inline const Provider<WindowController> windowControllerProvider{"windowControllerProvider", {}};

} // namespace zarvelo::core

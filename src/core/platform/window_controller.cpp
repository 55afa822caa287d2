/*
 * Runs the window from start to exit: places it, shows and hides it, saves its bounds, and closes
 * it into the tray or ends the program. setupWindow() reads from the store it is given, while
 * move, resize and close events save only once setBoundsStore() has supplied one. Closing without
 * a tray, exitApp() and endWindow() all meet in runExit(), where m_exiting lets the exit sequence
 * run only once.
 */
#include "core/platform/window_controller.h"

#include "core/platform/host_window_calls.h"

namespace zarvelo::core {
namespace {

QString errorText(const std::exception &e)
{
    return QString::fromStdString(e.what());
}

// Moves and resizes come in bursts and nobody waits for their saving; a failure is logged.
QCoro::Task<> logFailure(QCoro::Task<> saving, QString message)
{
    try {
        // The task was taken by value, so this coroutine owns the save until it finishes, even
        // though its callers drop the task they get back.
        co_await std::move(saving);
    } catch (const std::exception &e) {
        Logger(QStringLiteral("WindowWatcher")).warning(message, errorText(e));
    }
}

} // namespace

WindowController::WindowController(std::shared_ptr<AppWindow> window,
                                   std::shared_ptr<TrayIcon> tray,
                                   std::shared_ptr<HostChannel> hostChannel,
                                   std::function<bool()> closeToTray, ExitSteps exitSteps)
    : m_window(std::move(window))
    , m_tray(std::move(tray))
    , m_hostChannel(std::move(hostChannel))
    , m_closeToTray(std::move(closeToTray))
    , m_exitSteps(std::move(exitSteps))
{}

QCoro::Task<void> WindowController::setupWindow(const WindowBoundsStore &store)
{
    m_window->setMinimumSize(kMinimumWindowSize);
    const QSizeF defaultSize = defaultWindowSize(store.getPrimaryDisplay());
    const WindowBounds saved = store.getWindowBounds();
    const bool onDisplay = store.isOnAnyDisplay(saved.position);
    // The saved size is used only together with a usable position. A window saved on a monitor
    // that is now unplugged gets the default size and is centred; one with a usable position but
    // no saved size gets the default size at that position.
    m_window->setSize(onDisplay && saved.size ? *saved.size : defaultSize);
    if (onDisplay) {
        m_window->setPosition(*saved.position);
    } else {
        // The channel is passed on by reference, so this copy keeps it alive until the request is
        // done.
        const auto channel = m_hostChannel;
        co_await requestCenterWindow(*channel);
    }
}

void WindowController::setBoundsStore(std::shared_ptr<WindowBoundsStore> store)
{
    m_boundsStore = std::move(store);
}

void WindowController::showAppWindow()
{
    if (m_window->isMinimized())
        m_window->restore();
    m_window->showActivated();
    m_window->focus();
}

void WindowController::hideAppWindow()
{
    m_window->hide();
}

QCoro::Task<bool> WindowController::isWindowInFront()
{
    // A hidden or minimized window cannot be in front, so the host is not asked.
    if (!m_window->isVisible() || m_window->isMinimized())
        co_return false;
    const auto window = m_window;
    const auto channel = m_hostChannel;
    // Captures the window rather than this controller, and lives in the coroutine's frame until
    // the host has answered.
    std::function<bool()> windowHasFocus = [window] { return window->hasFocus(); };
    const bool onTop = co_await askIsAppWindowOnTop(*channel, windowHasFocus);
    co_return onTop;
}

void WindowController::onWindowMoved()
{
    if (!m_boundsStore)
        return;
    auto saving = m_boundsStore->saveMovedPosition(m_window->position());
    logFailure(std::move(saving), QStringLiteral("Failed to save window position"));
}

void WindowController::onWindowResized()
{
    if (!m_boundsStore)
        return;
    auto saving = m_boundsStore->saveResizedSize(m_window->size());
    logFailure(std::move(saving), QStringLiteral("Failed to save window size"));
}

QCoro::Task<void> WindowController::onWindowClose()
{
    // An unwritable settings file must not keep the user from closing the window.
    if (m_boundsStore) {
        try {
            // The bounds are read and saved first, while the window is neither hidden nor
            // destroyed.
            auto saving = m_boundsStore->saveBounds(m_window->position(), m_window->size());
            co_await std::move(saving);
        } catch (const std::exception &e) {
            m_windowLog.warning(QStringLiteral("Failed to save window bounds"), errorText(e));
        }
    }
    // Without a tray there is no way back to a hidden window: it would only hold the
    // port while looking closed.
    bool toTray = false;
    try {
        // Asked on each close. If either call throws, toTray stays false and the close becomes an
        // exit.
        toTray = m_closeToTray() && m_tray->isAvailable();
    } catch (const std::exception &e) {
        m_windowLog.warning(QStringLiteral("Failed to close window"), errorText(e));
    }
    if (toTray) {
        try {
            hideAppWindow();
            co_return;
        } catch (const std::exception &e) {
            // Carries on to exitApp(), so a window that cannot be hidden still closes.
            m_windowLog.warning(QStringLiteral("Failed to close window"), errorText(e));
        }
    }
    co_await exitApp();
}

void WindowController::armCloseGuard()
{
    try {
        m_window->setPreventClose(true);
    } catch (const std::exception &e) {
        m_windowLog.warning(QStringLiteral("Failed to set prevent close"), errorText(e));
    }
}

QCoro::Task<void> WindowController::exitApp()
{
    return runExit(true);
}

QCoro::Task<void> WindowController::endWindow()
{
    // Skips the announcement for callers that have already made it, as onPowerEvent() does before
    // its endWindow step.
    return runExit(false);
}

QCoro::Task<void> WindowController::runExit(bool announce)
{
    // Set before the first wait, so a second request during the first returns at once.
    if (m_exiting)
        co_return;
    // Never reset, so a later request does nothing; its task ends at once and does not wait for
    // the running exit to finish.
    m_exiting = true;

    // Each step from here has its own try block, so a failure is logged and the next step still
    // runs.
    try {
        m_tray->remove();
    } catch (const std::exception &e) {
        m_trayLog.warning(QStringLiteral("Failed to remove tray icon while exiting"), errorText(e));
    }
    if (announce && m_exitSteps.sendExitAnnouncement) {
        try {
            co_await m_exitSteps.sendExitAnnouncement();
        } catch (const std::exception &e) {
            m_trayLog.warning(QStringLiteral("Failed to send exit announcement while exiting"),
                              errorText(e));
        }
    }
    // Runs for both kinds of exit, and is awaited so that the history is dealt with before quit()
    // is called.
    if (m_exitSteps.flushPendingHistory) {
        try {
            co_await m_exitSteps.flushPendingHistory();
        } catch (const std::exception &e) {
            m_trayLog.warning(QStringLiteral("Failed to save history while exiting"), errorText(e));
        }
    }
    try {
        // Undoes armCloseGuard() before the window is destroyed. If either call throws, quit()
        // below is still reached.
        m_window->setPreventClose(false);
        m_window->destroy();
    } catch (const std::exception &e) {
        m_trayLog.warning(QStringLiteral("Failed to destroy window while exiting"), errorText(e));
    }
    if (m_exitSteps.quit)
        m_exitSteps.quit();
}

} // namespace zarvelo::core

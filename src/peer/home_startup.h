#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace zarvelo::peer {

// What the home page starts once its first frame is on screen.
struct HomeStartupSteps
{
    // The first step: the home page shows the send tab.
    std::function<void()> showSendTab;
    std::function<QCoro::Task<void>()> startNetworkWatch;
    std::function<QCoro::Task<void>()> startServerFromSettings;
    // Shown only while the window can show message bars (the port drops it otherwise).
    std::function<void(QString)> showErrorToast;
    // The first scan of a fresh start.
    std::function<QCoro::Task<void>()> runSmartScan;
    bool desktop = true;
    std::function<void()> applyAutostartSetting;
    // Runs `action` once after `delay`.
    std::function<void(std::chrono::milliseconds delay, std::function<void()> action)> schedule;
    std::function<void()> registerSleepHandler;
    // The last step: from here on the home page shows when the server is down.
    std::function<void()> markStartupDone;
};

// In order: the send tab, the network watch, the server from the settings (a failure becomes an error
// message bar and the start goes on), the smart scan, on a desktop the autostart entry
// 2 s later, the power events, and the end of the start-up for the server-down indicator. A failure of another step is logged on "Init" and
// ends the run, so it never escapes into the event loop.
QCoro::Task<void> runHomeStartup(HomeStartupSteps steps);

} // namespace zarvelo::peer

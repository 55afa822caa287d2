#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace zarvelo::peer {

// What the home page starts once its first frame is on screen.
struct HomeStartupSteps
{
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
};

// In order: the network watch, the server from the settings (a failure becomes an error
// message bar and the start goes on), the smart scan, on a desktop the autostart entry
// 2 s later, and the power events. A failure of another step is logged on "Init" and
// ends the run, so it never escapes into the event loop.
QCoro::Task<void> runHomeStartup(HomeStartupSteps steps);

} // namespace zarvelo::peer

/*
 * Runs the start-up steps one after another, awaiting the asynchronous ones.
 */
#include "peer/home_startup.h"

#include "core/logger.h"

#include "core/error_text.h"

namespace zarvelo::peer {

// The steps are taken by value, so their closures stay alive in the coroutine's frame across the
// waits.
QCoro::Task<void> runHomeStartup(HomeStartupSteps steps)
{
    using namespace std::chrono_literals;
    try {
        // This step and the last may be left empty; an empty one among the others throws when
        // called and ends the run.
        if (steps.showSendTab)
            steps.showSendTab();
        co_await steps.startNetworkWatch();
        std::exception_ptr serverFailure;
        try {
            co_await steps.startServerFromSettings();
        } catch (...) {
            serverFailure = std::current_exception();
        }
        if (serverFailure) {
            const QString text = core::errorText(serverFailure);
            core::Logger(QStringLiteral("Init"))
                .warning(QStringLiteral("Starting the server failed"), text);
            steps.showErrorToast(text);
        }
        co_await steps.runSmartScan();
        // Scheduling returns at once, so the steps below do not wait the 2 s.
        if (steps.desktop)
            steps.schedule(2s, steps.applyAutostartSetting);
        steps.registerSleepHandler();
        if (steps.markStartupDone)
            steps.markStartupDone();
    } catch (...) {
        core::Logger(QStringLiteral("Init"))
            .warning(QStringLiteral("Home start-up failed"), core::errorText(std::current_exception()));
    }
}

} // namespace zarvelo::peer

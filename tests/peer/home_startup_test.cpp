/*
 * Runs the home start-up on recording steps and checks the order in which they were called. A test
 * builds a RecordingHome, hands its steps to runHomeStartup, waits for that coroutine to end and
 * compares the journal. The two failure flags must be set before the run; the step concerned
 * throws only after it has written its line, so a failed step still shows in the order.
 */
#include "peer/home_startup.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zarvelo;
using namespace zarvelo::test;
using namespace std::chrono_literals;

namespace {

// The home start-up's steps as lines of one journal; a scheduled action runs only when the
// test fires it.
struct RecordingHome
{
    QStringList journal;
    bool serverFails = false;
    bool networkWatchFails = false;
    // Delay and action as they were handed over. Nothing here runs them, so a test can read the
    // journal before and after firing one.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> scheduled;

    // The lambdas capture this, so the RecordingHome must outlive the returned steps and a run
    // started from them.
    peer::HomeStartupSteps steps(bool desktop = true)
    {
        peer::HomeStartupSteps s;
        s.startNetworkWatch = [this]() -> QCoro::Task<void> {
            journal << "networkWatch";
            if (networkWatchFails)
                throw std::runtime_error("no interfaces");
            co_return;
        };
        s.startServerFromSettings = [this]() -> QCoro::Task<void> {
            journal << "server";
            if (serverFails)
                throw std::runtime_error("Address already in use");
            co_return;
        };
        s.showErrorToast = [this](QString text) { journal << "errorToast " + text; };
        s.runSmartScan = [this]() -> QCoro::Task<void> {
            journal << "smartScan";
            co_return;
        };
        s.desktop = desktop;
        s.applyAutostartSetting = [this] { journal << "autostart"; };
        s.schedule = [this](std::chrono::milliseconds delay, std::function<void()> action) {
            journal << QStringLiteral("schedule %1 ms").arg(delay.count());
            scheduled.emplace_back(delay, std::move(action));
        };
        s.registerSleepHandler = [this] { journal << "powerEvents"; };
        return s;
    }
};

TEST(HomeStartup, StartsNetworkWatchServerScanThenAutostartTwoSecondsLaterAndPowerEvents)
{
    RecordingHome home;
    awaitTask(peer::runHomeStartup(home.steps()));
    EXPECT_EQ(home.journal, (QStringList{"networkWatch", "server", "smartScan", "schedule 2000 ms",
                                         "powerEvents"}));
    // Stops the test if nothing was scheduled, since the next line would index an empty vector.
    ASSERT_EQ(home.scheduled.size(), 1u);
    home.scheduled[0].second();
    EXPECT_EQ(home.journal.last(), "autostart");
}

TEST(HomeStartup, AServerThatCannotStartIsShownAsAnErrorAndTheRestStillRuns)
{
    RecordingHome home;
    home.serverFails = true;
    awaitTask(peer::runHomeStartup(home.steps()));
    EXPECT_EQ(home.journal,
              (QStringList{"networkWatch", "server", "errorToast Address already in use",
                           "smartScan", "schedule 2000 ms", "powerEvents"}));
}

TEST(HomeStartup, OtherFailuresEndTheRunWithoutEscaping)
{
    RecordingHome home;
    home.networkWatchFails = true;
    EXPECT_NO_THROW(awaitTask(peer::runHomeStartup(home.steps())));
    // One line only: the server is not tried, and no toast is shown, unlike when the server itself
    // fails.
    EXPECT_EQ(home.journal, QStringList{"networkWatch"});
}

TEST(HomeStartup, OffTheDesktopNoAutostartIsScheduled)
{
    RecordingHome home;
    awaitTask(peer::runHomeStartup(home.steps(false)));
    EXPECT_EQ(home.journal, (QStringList{"networkWatch", "server", "smartScan", "powerEvents"}));
}

} // namespace

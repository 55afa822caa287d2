#include "core/timer_source.h"
#include "support/async.h"

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace std::chrono_literals;

TEST(QtTimerSource, FiresOnceOrRepeatedlyAndNeverAfterItsHandleIsDropped)
{
    core::QtTimerSource timers;
    int once = 0;
    int repeated = 0;
    int dropped = 0;
    auto oneShot = timers.start(1ms, false, [&] { ++once; });
    auto periodic = timers.start(1ms, true, [&] { ++repeated; });
    timers.start(1ms, false, [&] { ++dropped; }).reset();

    EXPECT_TRUE(test::runUntil([&] { return repeated >= 3; }));
    EXPECT_EQ(once, 1);
    periodic.reset();
    const int stoppedAt = repeated;
    test::runFor(20ms);
    EXPECT_EQ(repeated, stoppedAt);
    EXPECT_EQ(dropped, 0);
}

TEST(QtTimerSource, ACallbackMayDropItsOwnTimer)
{
    core::QtTimerSource timers;
    std::unique_ptr<core::TimerHandle> handle;
    int calls = 0;
    handle = timers.start(1ms, true, [&] {
        ++calls;
        handle.reset();
    });
    EXPECT_TRUE(test::runUntil([&] { return handle == nullptr; }));
    test::runFor(20ms);
    EXPECT_EQ(calls, 1);
}

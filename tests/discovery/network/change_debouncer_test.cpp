/*
 * Checks on real timers that a run of notices leads to one callback after a quiet delay, that a
 * later notice starts a new round, and that cancelling drops a pending one.
 */
#include "discovery/network/change_debouncer.h"
#include "support/async.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using zarvelo::discovery::ChangeDebouncer;
using zarvelo::test::runFor;
using zarvelo::test::runUntil;

TEST(ChangeDebouncer, aBurstOfNoticesSettlesIntoOneCallAndALaterNoticeIntoAnother)
{
    int calls = 0;
    ChangeDebouncer debouncer(50ms, [&] { ++calls; });
    for (int i = 0; i < 5; ++i)
        debouncer.notice();
    ASSERT_TRUE(runUntil([&] { return calls > 0; }));
    // Three times the delay, long enough for an unwanted second call to show.
    runFor(150ms);
    EXPECT_EQ(calls, 1);

    debouncer.notice();
    ASSERT_TRUE(runUntil([&] { return calls > 1; }));
    runFor(150ms);
    EXPECT_EQ(calls, 2);
}

TEST(ChangeDebouncer, aCancelledNoticeNeverCalls)
{
    int calls = 0;
    ChangeDebouncer debouncer(20ms, [&] { ++calls; });
    debouncer.notice();
    EXPECT_TRUE(debouncer.isPending());
    debouncer.cancel();
    runFor(100ms);
    EXPECT_EQ(calls, 0);
}

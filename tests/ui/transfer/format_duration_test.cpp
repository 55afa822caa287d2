/*
 * Checks formatDuration against a table that covers negative input, both sides of each unit
 * boundary and a value beyond 32 bits.
 */
#include "ui/transfer/format_duration.h"

#include <gtest/gtest.h>

using zarvelo::ui::transfer::formatDuration;

namespace {

TEST(FormatDuration, ShowsTheLargestUnitsAndMillisecondsBelowASecond)
{
    struct Case
    {
        qint64 ms;
        const char *text;
    };
    // Fractions are cut, not rounded: 59'999 gives 59s. Hours are the largest unit, so 90'061
    // seconds read 25h 1m 1s.
    for (const Case &c : {Case{0, "0ms"}, Case{-5, "0ms"}, Case{999, "999ms"}, Case{1000, "1s"},
                          Case{4000, "4s"}, Case{59'999, "59s"}, Case{60'000, "1m 0s"},
                          Case{61'000, "1m 1s"}, Case{3'599'999, "59m 59s"},
                          Case{3'600'000, "1h 0m 0s"}, Case{90'061'000, "25h 1m 1s"},
                          // Far beyond 32 bits of milliseconds.
                          Case{400LL * 24 * 3'600'000, "9600h 0m 0s"}}) {
        EXPECT_EQ(formatDuration(c.ms), QLatin1String(c.text)) << c.ms;
    }
}

} // namespace

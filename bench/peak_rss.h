#pragma once

#include <sys/resource.h>

namespace zarvelo::bench {

// The highest resident set size this process has reached, in KiB.
inline long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace zarvelo::bench

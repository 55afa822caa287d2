#include "core/descriptor_limit.h"

#include <sys/resource.h>

namespace zarvelo::core {

long raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return descriptorLimit();
    if (limit.rlim_cur != limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        // Refused where the hard limit is beyond what the kernel allows one process
        // (nr_open); the soft limit then stays as it was.
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    return descriptorLimit();
}

long descriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1L << 20;
    return long(limit.rlim_cur);
}

} // namespace zarvelo::core

#include "core/memory_tuning.h"

#include <malloc.h>

namespace zarvelo::core {

void keepTransferBuffersResident()
{
    // Allocations up to 32 MiB come from the heap rather than from mappings of their own, and
    // free memory at its top goes back to the system only past 64 MiB.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

void returnFreeMemory()
{
    // Every arena, the connection threads' included.
    malloc_trim(0);
}

} // namespace zarvelo::core

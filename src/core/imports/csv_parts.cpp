/*
 * Decides into how many parts a CSV export is cut, from its size and the cores this process may
 * run on; one part means reading on a single thread.
 */
#include "core/imports/csv_parts.h"

#include <algorithm>
#if defined(__linux__)
#include <sched.h>
#endif

namespace tesmor::imports {

int usableCores()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1, int(std::thread::hardware_concurrency()));
}

int partCount(qsizetype bytes, int cores)
{
    if (bytes < kPartsMinBytes || cores < 2)
        return 1;
    return int(std::clamp<qsizetype>(bytes / kPartMinBytes, 1, cores));
}

} // namespace tesmor::imports

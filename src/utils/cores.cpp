/*
 * Takes the core count from the Linux affinity mask, else from the hardware thread count.
 */
#include "utils/cores.h"

#include <algorithm>
#include <thread>
#if defined(__linux__)
#include <sched.h>
#endif

namespace tesmor {

int usableCores()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
#endif
    // hardware_concurrency() may return 0 for unknown.
    return std::max(1, int(std::thread::hardware_concurrency()));
}

} // namespace tesmor

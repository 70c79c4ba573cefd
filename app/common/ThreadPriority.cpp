/*
 * Adds steps to the niceness the calling thread already has.
 */
#include "common/ThreadPriority.h"

#include <cerrno>
#include <sys/resource.h>

namespace vizeru {

void lowerThisThreadPriority(int niceness)
{
    if (niceness <= 0)
        return;
    // -1 is a valid niceness, so only errno tells a failure.
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, 0);
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, 0, current + niceness);
}

} // namespace vizeru

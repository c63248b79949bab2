/*
 * Reads the thread's CPU clock: 2 s and 500000000 ns give 2.5.
 */
#include "app/system/thread_cpu_time.h"

#include <time.h>

double thread_cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

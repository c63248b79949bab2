#pragma once

#include <sys/resource.h>

// User and system seconds this process has used so far, all its threads together.
inline double own_cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The same with the seconds of the child processes that have ended and been
// waited for: the program's run reads its entries in a child of its own.
inline double cpu_seconds_with_children()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return own_cpu_seconds() + double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

/*
 * Words an errno value through strerror, also for EMFILE when the soft limit cannot be read.
 */
#include "app/system/system_error.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

std::string system_error_words(int error)
{
    if (struct rlimit limit {}; error == EMFILE && getrlimit(RLIMIT_NOFILE, &limit) == 0)
        return "too few open files are allowed: at most " + std::to_string(limit.rlim_cur) + " at once";
    return std::strerror(error);
}

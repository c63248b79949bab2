#include "app/system/memory_available.h"

#include <sys/resource.h>

#include <cstddef>
#include <cstdlib>
#include <initializer_list>

bool memory_available(std::int64_t bytes)
{
    void* room = std::malloc(std::size_t(bytes));
    std::free(room);
    return room != nullptr;
}

bool address_space_limited()
{
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            return true;
    }
    return false;
}

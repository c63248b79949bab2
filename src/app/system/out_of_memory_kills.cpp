/*
 * Reads /proc/vmstat as name and count pairs up to oom_kill; an unreadable file gives no count.
 */
#include "app/system/out_of_memory_kills.h"

#include <fstream>
#include <string>

std::optional<std::uint64_t> out_of_memory_kills()
{
    std::ifstream counters("/proc/vmstat");
    std::string name;
    std::uint64_t count = 0;
    while (counters >> name >> count)
        if (name == "oom_kill")
            return count;
    return std::nullopt;
}

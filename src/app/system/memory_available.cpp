#include "app/system/memory_available.h"

#include <cstddef>
#include <cstdlib>

bool memory_available(std::int64_t bytes)
{
    void* room = std::malloc(std::size_t(bytes));
    std::free(room);
    return room != nullptr;
}

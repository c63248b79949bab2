#include "app/engine/pixel_allocation_watch.h"

#include <leptonica/allheaders.h>

#include <cstdlib>

namespace {

// Leptonica's allocator takes no context of its own, so the watch that
// counts is found here, and only while it lives.
thread_local int* failure_count = nullptr;

void release(void* memory)
{
    std::free(memory);
}

void* allocate_unwatched(std::size_t bytes)
{
    return std::malloc(bytes);
}

}  // namespace

PixelAllocationWatch::PixelAllocationWatch()
{
    failure_count = &failures_;
    setPixMemoryManager(&PixelAllocationWatch::allocate, &release);
}

PixelAllocationWatch::~PixelAllocationWatch()
{
    setPixMemoryManager(&allocate_unwatched, &release);
    failure_count = nullptr;
}

void* PixelAllocationWatch::allocate(std::size_t bytes)
{
    void* memory = std::malloc(bytes);
    if (!memory && failure_count)
        ++*failure_count;
    return memory;
}

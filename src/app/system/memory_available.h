#pragma once

#include <cstdint>

// Whether `bytes` more can be had now: asked of the allocator in one block and
// given back at once. Where the address space is limited (`prlimit --as`,
// `ulimit -v`) it answers for the limit; elsewhere, for what the system would
// grant.
bool memory_available(std::int64_t bytes);

// Whether this process's address space or data is limited (`prlimit --as`,
// `ulimit -v`, `ulimit -d`), so that what it has mapped leaves less for what
// it, and a process forked from it, may still map.
bool address_space_limited();

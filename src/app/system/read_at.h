#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// Reads `wanted` bytes at `offset` of `fd` into `buffer`, going on after a
// short read or a signal; the count read, short only where the file ends (or
// shrank while being read), or -1 with errno when reading fails. The file's
// own position is left alone.
ssize_t read_at(int fd, std::uint64_t offset, void* buffer, std::size_t wanted);

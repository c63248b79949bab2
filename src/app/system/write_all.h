#pragma once

#include <sys/types.h>

#include <cstddef>

// Writes the `size` bytes at `data` to `fd`, going on after a short write or
// a signal; the count written, short only where a write took nothing, or -1
// with errno when writing fails.
ssize_t write_all(int fd, const void* data, std::size_t size);

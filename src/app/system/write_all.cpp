/*
 * Repeats write from the first byte not yet taken.
 */
#include "app/system/write_all.h"

#include <unistd.h>

#include <cerrno>

ssize_t write_all(int fd, const void* data, std::size_t size)
{
    std::size_t written = 0;
    while (written < size) {
        const ssize_t count = ::write(fd, static_cast<const char*>(data) + written, size - written);
        // EINTR means that nothing was taken, so the same range is tried again.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return -1;
        if (count == 0)
            break;
        written += std::size_t(count);
    }
    return ssize_t(written);
}

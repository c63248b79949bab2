#include "app/system/read_at.h"

#include <unistd.h>

#include <cerrno>

ssize_t read_at(int fd, std::uint64_t offset, void* buffer, std::size_t wanted)
{
    std::size_t filled = 0;
    while (filled < wanted) {
        const ssize_t count = ::pread(fd, static_cast<char*>(buffer) + filled, wanted - filled, off_t(offset + filled));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return -1;
        if (count == 0)
            break;
        filled += std::size_t(count);
    }
    return ssize_t(filled);
}

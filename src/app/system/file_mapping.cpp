#include "app/system/file_mapping.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

std::size_t page_size()
{
    return std::size_t(::sysconf(_SC_PAGESIZE));
}

}  // namespace

FileMapping::~FileMapping()
{
    if (start_)
        ::munmap(start_, length_);
}

FileMapping::FileMapping(FileMapping&& other) noexcept
    : start_(std::exchange(other.start_, nullptr)), length_(std::exchange(other.length_, 0)),
      size_(std::exchange(other.size_, 0))
{
}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept
{
    if (this != &other) {
        if (start_)
            ::munmap(start_, length_);
        start_ = std::exchange(other.start_, nullptr);
        length_ = std::exchange(other.length_, 0);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

std::optional<FileMapping> FileMapping::map(int fd, std::size_t size)
{
    const std::size_t page = page_size();
    if (size > SIZE_MAX - 2 * page) {
        errno = EFBIG;
        return std::nullopt;
    }
    // Zeros first, a page longer than the file's pages; the file then takes
    // their place up to its size, and its last page's tail reads as zeros too.
    const std::size_t length = (size + page - 1) / page * page + page;
    void* const start = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (start == MAP_FAILED)
        return std::nullopt;
    if (size > 0 && ::mmap(start, size, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
        const int error = errno;
        ::munmap(start, length);
        errno = error;
        return std::nullopt;
    }
    return FileMapping(start, length, size);
}

std::uint8_t* FileMapping::writable(std::size_t offset, std::size_t length)
{
    const std::size_t page = page_size();
    const std::size_t first = offset / page * page;
    if (offset > size_ || length > size_ - offset) {
        errno = EINVAL;
        return nullptr;
    }
    auto* const bytes = static_cast<std::uint8_t*>(start_);
    if (length > 0 && ::mprotect(bytes + first, offset + length - first, PROT_READ | PROT_WRITE) != 0)
        return nullptr;
    return bytes;
}

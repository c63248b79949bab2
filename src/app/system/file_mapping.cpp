/*
 * Lays a file's pages over a slightly longer reservation of zero pages, so that reads just past
 * the file's end find zeros. Callers start with map, may open ranges for private writing through
 * writable, and call give_back to shed pages that were only read. The latter two share one written
 * span, which give_back must skip to keep the changes.
 */
#include "app/system/file_mapping.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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
      size_(std::exchange(other.size_, 0)), written_begin_(std::exchange(other.written_begin_, 0)),
      written_end_(std::exchange(other.written_end_, 0))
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
        written_begin_ = std::exchange(other.written_begin_, 0);
        written_end_ = std::exchange(other.written_end_, 0);
    }
    return *this;
}

std::optional<FileMapping> FileMapping::map(int fd, std::size_t size)
{
    const std::size_t page = page_size();
    // Rounding up adds less than a page and the zero page one more, so this bound keeps the sum
    // from wrapping.
    if (size > SIZE_MAX - 2 * page) {
        errno = EFBIG;
        return std::nullopt;
    }
    // Zeros first, a page longer than the file's pages; the file then takes
    // their place up to its size, and its last page's tail reads as zeros too.
    const std::size_t length = (size + page - 1) / page * page + page;
    // With 4096-byte pages, a size of 5000 gives a length of 12288: two pages for the file, one of
    // zeros.
    void* const start = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (start == MAP_FAILED)
        return std::nullopt;
    // mmap refuses a length of zero, so an empty file keeps just the zeros.
    if (size > 0 && ::mmap(start, size, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
        // munmap may overwrite errno, which the caller reads for the cause.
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
    // Comparing offset first keeps the subtraction from wrapping below zero.
    if (offset > size_ || length > size_ - offset) {
        errno = EINVAL;
        return nullptr;
    }
    auto* const bytes = static_cast<std::uint8_t*>(start_);
    if (length == 0)
        return bytes;
    // mprotect works on whole pages: with 4096-byte pages, offset 5000 and length 100 open bytes
    // 4096 to 8192.
    const std::size_t end = (offset + length + page - 1) / page * page;
    if (::mprotect(bytes + first, end - first, PROT_READ | PROT_WRITE) != 0)
        return nullptr;
    // An end of 0 means no span yet. Later ranges widen the one span, so untouched pages between
    // two ranges count as written too.
    written_begin_ = written_end_ == 0 ? first : std::min(written_begin_, first);
    written_end_ = std::max(written_end_, end);
    return bytes;
}

void FileMapping::give_back() const
{
    const std::size_t page = page_size();
    const std::size_t file_end = (size_ + page - 1) / page * page;
    auto* const bytes = static_cast<std::uint8_t*>(start_);
    // A private mapping's pages that were only read are the file's own, which
    // MADV_DONTNEED takes out of the mapping; its written pages it would throw away.
    const auto drop = [bytes](std::size_t from, std::size_t to) {
        if (to > from)
            ::madvise(bytes + from, to - from, MADV_DONTNEED);
    };
    if (written_end_ == 0) {
        drop(0, file_end);
        return;
    }
    drop(0, written_begin_);
    drop(written_end_, file_end);
}

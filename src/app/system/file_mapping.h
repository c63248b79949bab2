#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// A file's bytes mapped into memory, read only and private, so that readers
// take them where the file lies instead of from a copy: a page costs memory
// only once it is read, and the kernel may drop it again, since the file holds
// it. Past the file's end at least a page reads as zeros, which no file can
// shrink: where the size is a multiple of the page size, the file's last page
// is followed by one of zeros that is no part of the file. A file cut short
// while it is mapped ends the process with SIGBUS at its first read of a page
// that is gone; a caller reads it where that ends no more than the reading.
// It moves and is never copied, and its bytes stay where they are when it moves.
class FileMapping {
public:
    FileMapping() = default;
    ~FileMapping();
    FileMapping(FileMapping&& other) noexcept;
    FileMapping& operator=(FileMapping&& other) noexcept;
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    // Maps the first `size` bytes of `fd` (none: only the zeros); nothing,
    // with errno set, when no mapping can be made.
    static std::optional<FileMapping> map(int fd, std::size_t size);

    const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(start_); }
    std::size_t size() const { return size_; }

    // Lets [offset, offset + length) of the bytes be written, for this process
    // alone: a page is copied only once it is written, the file never changes.
    // Gives the bytes from the first, or null with errno set.
    std::uint8_t* writable(std::size_t offset, std::size_t length);

    // Gives the pages read so far back to the file, which holds them: they no
    // longer count in this process's resident memory, and a later read takes
    // them from the file again. Pages written to stay, as the file lacks what
    // was written. Changes none of the bytes.
    void give_back() const;

private:
    FileMapping(void* start, std::size_t length, std::size_t size) : start_(start), length_(length), size_(size) {}

    void* start_ = nullptr;
    std::size_t length_ = 0;  // what is mapped, the zeros after the file included
    std::size_t size_ = 0;
    // The pages made writable, from the first to the end of the last.
    std::size_t written_begin_ = 0;
    std::size_t written_end_ = 0;
};

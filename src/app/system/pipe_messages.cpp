/*
 * Frames messages on a byte stream, which keeps no boundaries of its own: send_message writes a
 * fixed header and then the bytes, and receive_message reads the header first to learn how many
 * bytes follow. Both sides must keep to the same header layout.
 */
#include "app/system/pipe_messages.h"

#include "app/system/system_error.h"
#include "app/system/write_all.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// The kind, then the size of the bytes as this machine holds it (both ends
// are the same program).
constexpr std::size_t header_size = 1 + sizeof(std::uint64_t);

// False at the end of the pipe before `size` bytes came.
bool read_all(int fd, char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw std::runtime_error(std::string("Cannot read from a child process: ")
                                     + std::strerror(errno));
        // read gives 0 only once every copy of the write end is closed, the reader's own included.
        if (got == 0)
            return false;
        data += got;
        size -= std::size_t(got);
    }
    return true;
}

}  // namespace

Pipe make_pipe()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("Cannot make a pipe to a child process: " + system_error_words(errno));
    return {FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

bool send_message(int fd, std::uint8_t kind, std::string_view bytes) noexcept
{
    char header[header_size];
    const std::uint64_t size = bytes.size();
    header[0] = char(kind);
    std::memcpy(header + 1, &size, sizeof size);
    // Header and bytes go out separately, so one pipe takes one writer at a time. Three bytes of
    // text make 9 + 3 = 12 on the pipe.
    return write_all(fd, header, header_size) == ssize_t(header_size)
           && write_all(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

std::optional<PipeMessage> receive_message(int fd)
{
    char header[header_size];
    // An end between messages and one inside a header both give none.
    if (!read_all(fd, header, header_size))
        return std::nullopt;
    std::uint64_t size = 0;
    std::memcpy(&size, header + 1, sizeof size);
    PipeMessage message;
    message.kind = std::uint8_t(header[0]);
    message.bytes.resize(size);
    if (!read_all(fd, message.bytes.data(), size))
        return std::nullopt;
    return message;
}

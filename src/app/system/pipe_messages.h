#pragma once

#include "app/system/file_descriptor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Whole messages through a pipe, from a child process to its parent: a kind
// and any bytes, so that a text holding line ends or zero bytes comes through
// as it is, and the end of the pipe in the middle of one tells that the
// writer ended before it was done.

struct Pipe {
    FileDescriptor read_end;
    FileDescriptor write_end;
};
// A new pipe, both ends closed on exec. Throws std::runtime_error when none can be had.
Pipe make_pipe();

struct PipeMessage {
    std::uint8_t kind = 0;
    std::string bytes;
};

// Writes one message whole; false when it cannot (the reader has gone).
bool send_message(int fd, std::uint8_t kind, std::string_view bytes) noexcept;
// The next message; none when the pipe ends before a whole one, the writer
// having gone. Throws std::runtime_error when the pipe cannot be read.
std::optional<PipeMessage> receive_message(int fd);

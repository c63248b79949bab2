#include "app/system/standard_streams.h"

#include "app/system/write_all.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

std::string line_of(std::string_view utf8_text)
{
    std::string line;
    line.reserve(utf8_text.size() + 1);
    line.append(utf8_text).push_back('\n');
    return line;
}

}  // namespace

void write_line(std::string_view utf8_text)
{
    // Unbuffered on purpose: nothing that failed to get out stays behind in a
    // buffer to be written later, out of place, by the next run.
    const std::string line = line_of(utf8_text);
    const ssize_t written = write_all(STDOUT_FILENO, line.data(), line.size());
    if (written != ssize_t(line.size()))
        throw std::runtime_error(std::string("Cannot write to standard output: ")
                                 + (written < 0 ? std::strerror(errno) : "nothing was written"));
}

void write_line(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    write_line(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

void write_note(std::string_view utf8_text) noexcept
{
    try {
        const std::string line = line_of(utf8_text);
        write_all(STDERR_FILENO, line.data(), line.size());
    } catch (...) {
        // Out of memory for the line: the note is lost, as a note may be.
    }
}

void protect_standard_streams()
{
    std::signal(SIGPIPE, SIG_IGN);
    // The same for output into a file that has reached the size limit: the
    // write fails with "file too large" instead.
    std::signal(SIGXFSZ, SIG_IGN);
    // Each closed descriptor is held by /dev/null. Standard output's is open for
    // reading only, so that every write to it fails (EBADF) and each run reports
    // that, as it does for any output that cannot be written.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int placeholder = open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY);
        if (placeholder != -1 && placeholder != fd) {
            dup2(placeholder, fd);
            close(placeholder);
        }
    }
}

#include "app/system/child_process.h"

#include "app/system/out_of_memory_kills.h"
#include "app/system/printable_path.h"
#include "app/system/read_at.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace {

// What of a child's standard error a report may quote: its last line, and no
// more than this of it.
constexpr std::size_t quoted_bytes = 300;

}  // namespace

ChildProcess::ChildProcess(const std::function<int()>& body)
    : memory_kills_before_(out_of_memory_kills()), error_(memfd_create("standard error", MFD_CLOEXEC))
{
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == -1)
        throw std::runtime_error(std::string("Cannot start a child process: ") + std::strerror(errno));
    if (pid_ != 0)
        return;
    // Without the memory file, the child writes where this process does. Its
    // standard output goes nowhere: this process's own carries what this
    // process writes, and nothing of a library's comes in between.
    if (error_.get() != -1)
        dup2(error_.get(), STDERR_FILENO);
    if (const int nowhere = open("/dev/null", O_WRONLY); nowhere != -1) {
        dup2(nowhere, STDOUT_FILENO);
        close(nowhere);
    }
    // A window killed during a run would leave its child reading the rest of
    // the folder for nobody. The check after the request closes the gap where
    // the parent died before it.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
        _exit(127);
    // The parent's signal handlers are the parent's code (a test framework's
    // stack trace on a crash, say): the child dies of its signals plainly,
    // which is what the parent is told. Signals ignored stay ignored: a write
    // to a pipe whose reader has gone fails instead of killing.
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        if (sigaction(signal, nullptr, &action) != 0)
            continue;
        if ((action.sa_flags & SA_SIGINFO) || (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN))
            std::signal(signal, SIG_DFL);
    }
    int status = 127;
    try {
        status = body();
    } catch (...) {
    }
    _exit(status);
}

ChildProcess::~ChildProcess()
{
    end();
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      status_(other.status_),
      memory_kills_before_(other.memory_kills_before_),
      error_(std::move(other.error_))
{
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        end();
        pid_ = std::exchange(other.pid_, -1);
        status_ = other.status_;
        memory_kills_before_ = other.memory_kills_before_;
        error_ = std::move(other.error_);
    }
    return *this;
}

int ChildProcess::wait()
{
    while (pid_ != -1) {
        if (waitpid(pid_, &status_, 0) == pid_) {
            pid_ = -1;
        } else if (errno != EINTR) {
            // Not ours to wait for any more (someone else reaped it): nothing
            // is known of its end.
            status_ = 0;
            pid_ = -1;
        }
    }
    return status_;
}

bool ChildProcess::killed_for_lack_of_memory()
{
    const int status = wait();
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
        return false;
    const std::optional<std::uint64_t> kills = out_of_memory_kills();
    return kills && memory_kills_before_ && *kills > *memory_kills_before_;
}

std::string ChildProcess::last_error_line() const
{
    struct stat file {};
    if (error_.get() == -1 || fstat(error_.get(), &file) != 0)
        return {};
    // The last line ends within the last bytes, or is cut to them.
    const std::uint64_t size = std::uint64_t(file.st_size);
    const std::uint64_t from = size > quoted_bytes + 1 ? size - quoted_bytes - 1 : 0;
    std::string tail(std::size_t(size - from), '\0');
    const ssize_t got = read_at(error_.get(), from, tail.data(), tail.size());
    tail.resize(got > 0 ? std::size_t(got) : 0);
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r'))
        tail.pop_back();
    const std::size_t line_end = tail.rfind('\n');
    if (line_end != std::string::npos)
        tail.erase(0, line_end + 1);
    else if (tail.size() > quoted_bytes)
        tail.erase(0, tail.size() - quoted_bytes);
    return printable_path(tail);
}

void ChildProcess::end() noexcept
{
    if (pid_ == -1)
        return;
    kill(pid_, SIGKILL);
    wait();
}

void keep_child_ends_waitable()
{
    struct sigaction action {};
    if (sigaction(SIGCHLD, nullptr, &action) == 0 && !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN)
        std::signal(SIGCHLD, SIG_DFL);
}

std::string process_end_words(int wait_status, bool killed_for_lack_of_memory)
{
    if (WIFEXITED(wait_status))
        return "it ended with status " + std::to_string(WEXITSTATUS(wait_status));
    if (!WIFSIGNALED(wait_status))
        return "it ended";
    switch (const int signal = WTERMSIG(wait_status)) {
    case SIGABRT:
        return "it aborted";
    case SIGSEGV:
        return "it crashed with a segmentation fault";
    case SIGBUS:
        return "it crashed with a bus error";
    case SIGILL:
        return "it crashed on an illegal instruction";
    case SIGFPE:
        return "it crashed with an arithmetic error";
    case SIGKILL:
        return killed_for_lack_of_memory ? "the system ran out of memory, and its out-of-memory killer ended it"
                                         : "it was killed from outside (SIGKILL)";
    case SIGTERM:
        return "it was told to terminate";
    case SIGXCPU:
        return "it ran out of the processor time it may use";
    default: {
        const char* name = strsignal(signal);
        return "it was ended by signal " + std::to_string(signal) + (name ? std::string(" (") + name + ")" : "");
    }
    }
}

#pragma once

#include "app/system/file_descriptor.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// A process forked from this one to run one function of it, for work whose
// crash must not take this process with it. It ends with _exit and never
// comes back into the caller's code: no destructor, exit handler or buffered
// stream of this process runs in it twice. Only the forking thread goes on in
// the child, and the other threads (the window toolkit's) may have held locks
// of theirs at that moment, so the function runs no code of the toolkit; the
// C library's own locks (malloc, stdio) are kept usable by fork itself. The
// child ends with this process too, should this one die first. Its standard
// output goes to /dev/null, and its standard error is held in memory, not
// shared with this process's: what a library says there as it aborts goes
// into the report of its end, in its place, rather than before the report as
// a line of its own.
class ChildProcess {
public:
    ChildProcess() = default;
    // Forks; the child runs `body` and ends with _exit of its result (127 if it
    // throws). Throws std::runtime_error when no process can be made.
    explicit ChildProcess(const std::function<int()>& body);
    // Ends the child if it has not been waited for (SIGKILL: it holds nothing
    // that needs an orderly end), and waits for it, so that none is left behind.
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits for the child's end and gives its wait status (as waitpid does);
    // at once if it has been waited for already.
    int wait();
    // Whether, by what the kernel counts, its out-of-memory killer ended the
    // child: it died of SIGKILL while the killer ended some process.
    bool killed_for_lack_of_memory();
    // The last line that the child wrote to its standard error, as a report
    // may quote it (control characters escaped, at most a few hundred bytes);
    // empty if it wrote none.
    std::string last_error_line() const;

private:
    void end() noexcept;

    pid_t pid_ = -1;
    int status_ = 0;
    std::optional<std::uint64_t> memory_kills_before_;  // out_of_memory_kills() as it started
    FileDescriptor error_;
};

// A parent may start this program with SIGCHLD ignored, which it inherits: its
// children are then reaped by the kernel as they end, and how one ended is
// lost to waitpid. Sets such an inherited SIGCHLD back to its default; called
// at start, before any child is made.
void keep_child_ends_waitable();

// How a process with `wait_status` ended, in words for a report: "it aborted",
// "it crashed with a segmentation fault", "it was killed from outside
// (SIGKILL)", "it ended with status 3"; a SIGKILL as the out-of-memory
// killer's where `killed_for_lack_of_memory` says so.
std::string process_end_words(int wait_status, bool killed_for_lack_of_memory = false);

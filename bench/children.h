#pragma once

#include <string>
#include <vector>

// What one child process cost, as the kernel counted it.
struct ChildCost {
    double wall = 0;         // seconds from fork to the end of wait4
    double cpu = 0;          // user + system seconds of the child and its threads
    long peak_rss_kb = 0;    // ru_maxrss of the child
    int status = 0;          // as wait4 gives it
    bool ok() const;         // exited with status 0
};

// Runs `argv` (argv[0] looked up on PATH) with standard input from /dev/null,
// standard output into `stdout_path` and standard error into `stderr_path`
// (both truncated first; "" means /dev/null), and waits for it.
ChildCost run_child(const std::vector<std::string>& argv, const std::string& stdout_path,
                    const std::string& stderr_path = "");

// The whole content of a file ("" when it cannot be read).
std::string read_text(const std::string& path);

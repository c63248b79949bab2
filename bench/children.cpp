/*
 * Runs a child process and reports its exit status, elapsed time, CPU time and peak memory.
 * run_child opens the redirected files, forks, and turns what wait4 reports into a ChildCost,
 * whose ok() then tells success from a failure or a signal. read_text can afterwards fetch what
 * the child wrote to a file.
 */
#include "children.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

double seconds(const timeval& time)
{
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

int open_output(const std::string& path)
{
    return ::open(path.empty() ? "/dev/null" : path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

}  // namespace

bool ChildCost::ok() const
{
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ChildCost run_child(const std::vector<std::string>& argv, const std::string& stdout_path,
                    const std::string& stderr_path)
{
    std::vector<char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    // execvp finds the end of the list by this null. The pointers borrow from `argv`, which
    // outlives the call.
    arguments.push_back(nullptr);

    // Everything the child needs is made before the clock starts.
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = open_output(stdout_path);
    const int err = open_output(stderr_path);
    if (in == -1 || out == -1 || err == -1)
        throw std::runtime_error("cannot open the files of a child: " + std::string(std::strerror(errno)));

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == -1)
        throw std::runtime_error("cannot fork: " + std::string(std::strerror(errno)));
    if (pid == 0) {
        // dup2 leaves close-on-exec off on the new descriptor, so the child's standard streams
        // survive execvp.
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execvp(arguments[0], arguments.data());
        // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, and 127 makes ok() false.
        _exit(127);
    }
    ChildCost cost;
    rusage usage{};
    while (wait4(pid, &cost.status, 0, &usage) == -1) {
        if (errno != EINTR)
            throw std::runtime_error("cannot wait for a child: " + std::string(std::strerror(errno)));
    }
    cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    cost.peak_rss_kb = usage.ru_maxrss;
    ::close(in);
    ::close(out);
    ::close(err);
    return cost;
}

std::string read_text(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

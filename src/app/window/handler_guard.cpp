#include "app/window/handler_guard.h"

#include <cstdio>
#include <string>

void report_failure(std::string_view handler, std::string_view description) noexcept
{
    try {
        std::string report = "Exception in handler ";
        report.append(handler).append(":\n").append(description);
        if (report.back() != '\n')
            report.push_back('\n');
        std::fwrite(report.data(), 1, report.size(), stderr);
        std::fflush(stderr);
    } catch (...) {
        // Out of memory while reporting: nothing sensible is left to do.
    }
}

#pragma once

#include <exception>
#include <string_view>

// Writes the report of a failed event handler to standard error: a heading line
// naming the handler, then the failure's description.
void report_failure(std::string_view handler, std::string_view description) noexcept;

// Runs the body of an event handler so that no exception crosses into Qt code:
// a failure ends the handler with a report and the event loop goes on.
template <class Body>
void run_guarded(std::string_view handler, Body&& body) noexcept
{
    try {
        body();
    } catch (const std::exception& failure) {
        report_failure(handler, failure.what());
    } catch (...) {
        report_failure(handler, "unknown failure");
    }
}

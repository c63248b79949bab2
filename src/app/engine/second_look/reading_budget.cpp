#include "app/engine/second_look/reading_budget.h"

#include "app/system/thread_cpu_time.h"

#include <algorithm>

namespace {

// The budget is three times the engine's cost, or the engine's cost and
// 0.3 s. The engine's own tool pays some 0.03 s a page besides (its start,
// its writing), twice which is the spare seconds; a reading that runs over
// stops only at its next word, and pages mended at twice the first reading
// and the language's loading, and 0.08 s, cost the benchmark's 3.07 and 3.09
// times the tool.
constexpr double readings_per_page = 1.9;
constexpr double spare_seconds = 0.05;
constexpr double least_seconds = 0.25;
constexpr double copies_per_page = 2;
constexpr double least_copy_pixels = 2e6;

}  // namespace

ReadingBudget::ReadingBudget(double first_seconds, double load_seconds, double page_pixels)
    : deadline_(thread_cpu_seconds()
                + std::max(readings_per_page * (first_seconds + load_seconds) + spare_seconds, least_seconds)),
      pixels_left_(copies_per_page * page_pixels + least_copy_pixels)
{
    monitor_.cancel = &ReadingBudget::cancel;
    monitor_.cancel_this = this;
}

bool ReadingBudget::allows(double pixels) const
{
    return !spent() && pixels <= pixels_left_;
}

tesseract::ETEXT_DESC* ReadingBudget::start(double pixels)
{
    pixels_left_ -= pixels;
    return &monitor_;
}

double ReadingBudget::seconds_left() const
{
    return std::max(0.0, deadline_ - thread_cpu_seconds());
}

void ReadingBudget::spare(double seconds)
{
    deadline_ += seconds;
}

bool ReadingBudget::spent() const
{
    return thread_cpu_seconds() >= deadline_;
}

bool ReadingBudget::cancel(void* budget, int)
{
    return static_cast<const ReadingBudget*>(budget)->spent();
}

#include "app/engine/second_look/reading_budget.h"

#include "app/system/thread_cpu_time.h"

#include <algorithm>

namespace {

// The budget is three times the engine's cost, or the engine's cost and
// 0.3 s. The engine's tool pays a start of its own besides, some 0.03 s of
// CPU time more than a run pays for a page: three times that, less the run's
// own 0.01 s.
constexpr double readings_per_page = 2;
constexpr double least_seconds = 0.3;
constexpr double tool_start_seconds = 0.08;
constexpr double copies_per_page = 2;
constexpr double least_copy_pixels = 2e6;

}  // namespace

ReadingBudget::ReadingBudget(double first_seconds, double load_seconds, double page_pixels)
    : deadline_(thread_cpu_seconds()
                + std::max(readings_per_page * (first_seconds + load_seconds) + tool_start_seconds, least_seconds)),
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

bool ReadingBudget::spent() const
{
    return thread_cpu_seconds() >= deadline_;
}

bool ReadingBudget::cancel(void* budget, int)
{
    return static_cast<const ReadingBudget*>(budget)->spent();
}

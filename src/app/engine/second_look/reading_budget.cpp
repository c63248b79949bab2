#include "app/engine/second_look/reading_budget.h"

#include "app/system/thread_cpu_time.h"

#include <algorithm>

namespace {

// The budget is three times the engine's cost, or the engine's cost and
// 0.3 s: twice the first reading and the language's loading more. The
// engine's own tool pays some 0.02 to 0.04 s a page besides (its start, its
// decoding, its writing), which covers what the run pays past the deadline:
// a reading stops only at its next word (0.016 s on a phone photo), and
// the look ends its work. With 1.9 times and 0.05 s more, that photo of a
// screen, read to no change, cost 3.02 times the tool. The least budget is
// the 0.3 s less that overrun: a dark photo of a screen, read at 0.13 s by
// the tool, is mended within it.
constexpr double readings_per_page = 2.0;
constexpr double spare_seconds = 0.01;
constexpr double least_seconds = 0.27;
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

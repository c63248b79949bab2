#include "app/engine/second_look/reading_budget.h"

#include <algorithm>

namespace {

// The budget is three times the engine's cost, or the engine's cost and
// 0.3 s: twice the first reading and the language's loading more. The
// engine's own tool pays some 0.02 to 0.04 s a page besides (its start, its
// decoding, its writing), which covers what the counts of work miss.
constexpr double readings_per_page = 2.0;
constexpr double spare_work = 0.01;
constexpr double least_work = 0.27;
constexpr double copies_per_page = 2;
constexpr double least_copy_pixels = 2e6;

}  // namespace

ReadingBudget::ReadingBudget(double first_work, const LanguageWork& language, double page_pixels)
    : allowance_(std::max(readings_per_page * (first_work + language.loading) + spare_work, least_work)),
      pixels_left_(copies_per_page * page_pixels + least_copy_pixels), words_(language)
{
}

bool ReadingBudget::allows(double pixels, bool whole) const
{
    return !spent() && spent_work() + reading_work(pixels) <= allowance_ && (!whole || pixels <= pixels_left_);
}

tesseract::ETEXT_DESC* ReadingBudget::start(double pixels, bool whole)
{
    if (whole)
        pixels_left_ -= pixels;
    other_work_ += reading_work(pixels);
    return words_.monitor(allowance_ - other_work_);
}

double ReadingBudget::work_left() const
{
    return std::max(0.0, allowance_ - spent_work());
}

bool ReadingBudget::spent() const
{
    return spent_work() >= allowance_;
}

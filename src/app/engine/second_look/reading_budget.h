#pragma once

#include "app/engine/reading_work.h"

#include <tesseract/ocrclass.h>

// What a second look may spend on a page past its first reading, so that no
// page costs more than three times what the engine alone takes for it, or
// 0.3 s more where that is less: twice the first reading and the loading of
// its language (which the engine's own tool pays for every image), or a
// least budget, counted in work (reading_work.h), never by the clock, so that
// what the look tries, and the text it gives, are the page's own. And, since
// the engine's layout analysis cannot be stopped halfway, copies read whole
// of twice the page's pixels and 2 megapixels in all. A reading that runs
// out of work is stopped by the engine itself before its next word, and is
// no reading.
class ReadingBudget {
public:
    // `first_work` is the first reading's, in `language`.
    ReadingBudget(double first_work, const LanguageWork& language, double page_pixels);
    ReadingBudget(const ReadingBudget&) = delete;
    ReadingBudget& operator=(const ReadingBudget&) = delete;

    // Whether a reading of a copy of `pixels` may start: a copy read `whole`
    // counts against the copies' pixels too.
    bool allows(double pixels, bool whole) const;
    // Counts a reading of `pixels` that starts, and gives the monitor that
    // counts its words and stops it when the budget is spent.
    tesseract::ETEXT_DESC* start(double pixels, bool whole);
    // Counts work besides readings: a copy made, orientation detected.
    void charge(double work) { other_work_ += work; }
    // Nothing more is read or looked at.
    bool spent() const;
    double pixels_left() const { return pixels_left_; }
    double work_left() const;

private:
    double spent_work() const { return other_work_ + words_.work(); }

    double allowance_;
    double pixels_left_;
    double other_work_ = 0;
    WordWork words_;
};

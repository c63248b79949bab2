#pragma once

#include <tesseract/ocrclass.h>

// What a second look may spend on a page past its first reading, so that no
// page costs more than three times what the engine alone takes for it, or
// 0.3 s more where that is less: twice the first reading and the
// loading of its language (which the engine's own tool pays for every
// image), or 0.27 s, counted in CPU time on this thread; and, since the engine's layout
// analysis cannot be stopped halfway, copies of twice the page's pixels and
// 2 megapixels in all. A reading that runs out of time is stopped by the
// engine itself, between two words, and is no reading.
class ReadingBudget {
public:
    ReadingBudget(double first_seconds, double load_seconds, double page_pixels);
    ReadingBudget(const ReadingBudget&) = delete;
    ReadingBudget& operator=(const ReadingBudget&) = delete;

    // Whether a reading of a copy of `pixels` may start.
    bool allows(double pixels) const;
    // Counts a reading of `pixels` that starts, and gives the monitor that
    // stops it when the time is spent.
    tesseract::ETEXT_DESC* start(double pixels);
    // The time is spent: nothing more is read or looked at.
    bool spent() const;
    double pixels_left() const { return pixels_left_; }
    double seconds_left() const;
    // Leaves `seconds` out of what has been spent: the loading of a pack
    // that a run pays once, as the language's (a vertical model, 0.2 s).
    void spare(double seconds);

private:
    static bool cancel(void* budget, int words);

    double deadline_;
    double pixels_left_;
    tesseract::ETEXT_DESC monitor_;
};

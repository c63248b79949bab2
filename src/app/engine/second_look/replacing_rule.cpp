#include "app/engine/second_look/replacing_rule.h"

#include "app/engine/second_look/reading.h"

namespace {

// The margins, as a percentage of the first reading's sure characters and a
// few characters more (in whole numbers, so that a bound is met exactly).
struct Margin {
    int percent;
    int extra;
};

// A moved reading replaces with 1.15 times and 5 more: turned pages read
// upright had 4 to 10 times the sure characters of their first reading, a
// curled page flattened 1.47 times, Korean lines read as one column 1.9
// times. An upright page in a script that orientation detection does not
// know, "turned" all the same, reads as garbage, which is weak and never
// replaces however many characters it has.
constexpr Margin moved_margin{115, 5};
// A reading in the same position keeps the first one's layout: it replaces
// with 1.05 times and 2 more. Legible pages read again in another light
// (evened out, or by Sauvola's threshold), with a margin, 1.4 times larger
// or without grain had at most 1.057 times their sure characters, a banner
// by Sauvola's threshold 1.024 times with more errors; mended pages 1.09
// times (10-pixel Devanagari enlarged) and more: 1.17 to 1.75 for 7- to
// 9-pixel text, 1.55 and 1.63 for pages in light falling to a quarter,
// evened out (the global threshold had lost them 36 and 39 % of their text).
constexpr Margin same_margin{105, 2};

}  // namespace

bool replaces(const Reading& second, const Reading& first, Position position)
{
    const Margin margin = position == Position::same ? same_margin : moved_margin;
    if (second.weak())
        return false;
    // A reading that the engine is sure of, where it doubted the first, needs
    // no share more: curled book pages flattened read at a mean confidence of
    // 95 with 1.04 and 1.11 times the sure characters of their first readings,
    // at 85 with their lines broken into 115 and 165 pieces.
    if (first.doubtful() && !second.doubtful())
        return second.sure_characters >= first.sure_characters + margin.extra;
    return 100 * long(second.sure_characters) >= long(margin.percent) * first.sure_characters + 100L * margin.extra;
}

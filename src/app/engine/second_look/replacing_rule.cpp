#include "app/engine/second_look/replacing_rule.h"

#include "app/engine/second_look/reading.h"
#include "app/engine/second_look/script_evidence.h"
#include "app/engine/second_look/text_difference.h"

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
// times. An upright page in a script that the engine does not read well,
// "turned" all the same, reads as garbage, which is weak and never replaces
// however many characters it has.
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
// A weak reading of a weak first one: an upside-down page in a script that
// the engine reads with low confidence even the right way up (Hebrew with
// its vowel points) reads upright at 20 or more above its first mean, with
// more than half as many sure characters again; a low-resolution scan of
// 5-pixel letters enlarged half again at 15 more (45 to 60), with 3.4 times
// the dictionary's words.
constexpr int weak_turn_confidence_gain = 15;
constexpr Margin weak_turn_margin{150, 5};
// Re-read in the same position, a screenshot of addresses at a mean of 88
// changed a "." to a "_" in 179 characters, with all of them sure; text set
// in two columns by an enlarged reading held as many characters in twice as
// many lines, in another order.
constexpr int judged_confidence_slack = 5;
constexpr double few_characters_share = 0.03;
// Given a margin, or read as the one line it is, text cut to its ink is
// read about as surely as without, or more: crops of three digits misread at
// 92 read right at 87 and 95; a crop of "808" read right at 94 read "8038"
// at 78, and a line of Fraktur read worse at 57 than at 64. Of 54 lines cut
// from Arabic and Fraktur books, the readings that kept four fifths of the
// characters and the row's evidence (script_evidence.h) read better or as
// well, however unsure the engine was of either (a mean of 43 to 89); one
// with a third of them had lost two of its words. A number of three digits
// read framed had lost the letter of "A433", a line of a table of contents
// read "Contents" its leader dots and its page number.
constexpr int framed_confidence_slack = 5;
constexpr long framed_characters_percent = 80;
constexpr std::size_t joined_lines = 2;
constexpr int split_lines_percent = 150;
constexpr int split_lines_extra = 2;
constexpr int split_characters_percent = 125;

bool by_margin(const Reading& second, const Reading& first, Margin margin)
{
    return 100 * long(second.sure_characters) >= long(margin.percent) * first.sure_characters + 100L * margin.extra;
}

// The same text in more lines: columns where the first read lines across.
bool splits_lines(const Reading& second, const Reading& first)
{
    return 100 * second.lines.size() >= split_lines_percent * first.lines.size() + 100 * split_lines_extra
           && 100L * second.characters <= long(split_characters_percent) * first.characters;
}

}  // namespace

bool replaces(const Reading& second, const Reading& first, Position position)
{
    if (!keeps_its_script(second, first)
        || (position == Position::judged && !reads_as_the_right_way_up(second, first)))
        return false;
    // Turned as a sample read clearly better turned, or as orientation
    // detection judged a weak first reading with confidence: the right way
    // up needs only as many sure characters, at about the same confidence.
    // Hebrew with its vowel points read upright at 46 with 85 sure
    // characters; upside down at 41 with 43, and turned a quarter at 47
    // with 75.
    if (position == Position::judged && first.weak())
        return second.mean_confidence + judged_confidence_slack >= first.mean_confidence
               && second.sure_characters >= first.sure_characters && second.sure_characters > 0;
    if (position == Position::judged)
        position = Position::moved;
    // Any reading that is not weak replaces one of nothing: a crop of three
    // digits that the engine read as nothing read as one line with the
    // three of them sure.
    if (first.characters == 0 && !second.weak())
        return second.sure_characters > 0;
    if (position == Position::framed && first.characters > 0)
        return second.text != first.text && loses_no_evidence(second, first)
               && (100L * second.characters >= framed_characters_percent * first.characters
                   || second.characters + 1 >= first.characters)
               && second.mean_confidence + framed_confidence_slack >= first.mean_confidence;
    if (second.weak())
        return first.weak() && second.mean_confidence >= first.mean_confidence + weak_turn_confidence_gain
               && by_margin(second, first, weak_turn_margin);
    if (position == Position::same
        && (splits_lines(second, first) || differs_little(second.text, first.text, few_characters_share)))
        return false;
    // A curled page flattened joins the pieces of its lines again, in their
    // order, with no fewer sure characters.
    if (position == Position::moved && second.lines.size() + joined_lines <= first.lines.size()
        && second.sure_characters >= first.sure_characters && second.mean_confidence >= first.mean_confidence)
        return true;
    const Margin margin = position == Position::moved ? moved_margin : same_margin;
    // A reading that the engine is sure of, where it doubted the first, needs
    // no share more: curled book pages flattened read at a mean confidence of
    // 95 with 1.04 and 1.11 times the sure characters of their first readings,
    // at 85 with their lines broken into 115 and 165 pieces.
    if (first.doubtful() && !second.doubtful())
        return second.sure_characters >= first.sure_characters + margin.extra;
    return by_margin(second, first, margin);
}

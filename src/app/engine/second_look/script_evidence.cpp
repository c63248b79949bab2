#include "app/engine/second_look/script_evidence.h"

#include "app/engine/second_look/reading.h"

#include <algorithm>

namespace {

// Shares as whole percentages, so that a bound is met exactly.
long own_letters_percent(const Reading& reading)
{
    return reading.letters > 0 ? 100L * reading.own_letters / reading.letters : 0;
}

long known_words_percent(const Reading& reading)
{
    return reading.lettered_words > 0 ? 100L * reading.known_words / reading.lettered_words : 0;
}

// A second reading of a line of 30 to 40 letters that turned one word of the
// row's script into Latin letters had a share of the script's letters 12 to
// 36 points below the first's: "PbKb" for "рькъ" 12, "MbCTHOCTH" for
// "мьстности" 27, "oil" for "أبو" 18; and no more of them, where it read
// another word in Arabic letters that the first had read in Latin ones.
// Korean lines that the layout analysis had lost, read as one column, held
// 4 words in Latin letters ("SOL", "SAME") among far more Hangul letters
// gained than Latin ones.
constexpr long own_letters_slack_percent = 2;
// Pages upside down and read the right way up: Latin 49 % of its words
// known, then 100 % (24 % in uneven light); Cyrillic 83 % of its letters
// Cyrillic, then 100, and 19 % of its words known, then 100; Devanagari,
// Gujarati, Hebrew and Japanese 0 to 27 % of their letters in their scripts,
// then 100. A label of a letter and five digits read upside down ("GS600N")
// changed neither.
constexpr long right_way_up_gain_percent = 25;
// 54 lines cut from Arabic and Fraktur books, read with a margin and as one
// line: of the readings that lost no share of the script's letters, those
// that lost up to a tenth of the share of known words (one word in ten)
// read better or as well; a line of Fraktur that lost none read worse at 7
// points less confidence (replacing_rule.cpp holds that bound).
constexpr long known_words_slack_percent = 10;

}  // namespace

bool keeps_its_script(const Reading& second, const Reading& first)
{
    const int own_gain = second.own_letters - first.own_letters;
    const int other_gain = (second.letters - second.own_letters) - (first.letters - first.own_letters);
    return first.letters == 0 || second.letters == 0 || own_gain >= std::max(other_gain, 0)
           || own_letters_percent(second) >= own_letters_percent(first) - own_letters_slack_percent;
}

bool reads_as_the_right_way_up(const Reading& second, const Reading& first)
{
    return own_letters_percent(second) >= own_letters_percent(first) + right_way_up_gain_percent
           || known_words_percent(second) >= known_words_percent(first) + right_way_up_gain_percent;
}

bool leaves_room_to_read_the_right_way_up(const Reading& first)
{
    return own_letters_percent(first) + right_way_up_gain_percent <= 100
           || known_words_percent(first) + right_way_up_gain_percent <= 100;
}

bool loses_no_evidence(const Reading& second, const Reading& first)
{
    // A reading without letters, of a number, shows no share: it loses
    // none ("433" for "A433").
    return (first.letters == 0 || second.letters == 0 || own_letters_percent(second) >= own_letters_percent(first))
           && (first.lettered_words == 0 || second.lettered_words == 0
               || known_words_percent(second) >= known_words_percent(first) - known_words_slack_percent);
}

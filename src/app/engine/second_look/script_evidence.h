#pragma once

struct Reading;

// The judge's evidence that holds in the row's own script, where the
// engine's confidence does not: it is often surer of a Latin misreading
// ("MECTHOCTb" for "мѣстность") than of the right word in the row's script,
// of a label read upside down than of the label upright, and of every
// character of garbage (a page upside down read with 223 of its 223
// characters at 80 or more). Each compares `second`, a reading of the page
// or of a part of it made otherwise, with `first`, the reading it would
// replace.

// As many letters more in the script of the row's first language as in
// others, or no smaller a share of them.
bool keeps_its_script(const Reading& second, const Reading& first);
// Clearly more of those letters, or of its words that the language's word
// list knows, as a page read the right way up has: what a turn of the page
// needs to replace a reading of it as it lies. (No smaller a share of known
// words is no bound for every reading: the Hebrew word list knew 5 of 9
// words of garbage, and none of 7 of the right reading.)
bool reads_as_the_right_way_up(const Reading& second, const Reading& first);
// Whether any reading could read as the right way up against `first`:
// none can where both its shares are too high to gain that much more.
bool leaves_room_to_read_the_right_way_up(const Reading& first);
// No smaller a share of letters in the row's script, and of its words
// known no share smaller by more than a tenth, where both readings have
// letters: what the same text read otherwise (framed in white, read as one
// line) must keep to replace.
bool loses_no_evidence(const Reading& second, const Reading& first);

#pragma once

#include "app/engine/second_look/reading.h"

struct InkShapes;
struct Pix;

// Where a second look reads a page before reading all of it, to learn cheaply
// whether a way of reading it pays: the band a few lines thick that holds the
// most letters, across the lines (`across`) or down them, as long as a
// column, with a letter's height of white round it, its edges between lines.
// The whole page where that band would be a large share of it; an empty box
// where no shape looks like a letter. `binary` is the page thresholded,
// `shapes` its shapes, `letter_height` its letters' (shapes' median, or more
// where a letter is made of several shapes).
Reading::Box sample_band(Pix* binary, const InkShapes& shapes, int letter_height, bool across);

// Whether `band` is the whole of `binary`.
bool whole_page(Pix* binary, const Reading::Box& band);

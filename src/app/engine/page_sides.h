#pragma once

#include <string>

struct Pix;

// The sides of a page that the engine can take. Tesseract 5.3.0 counts
// positions on a page in 16 bits (TBOX and ICOORD hold int16_t), and itself
// refuses only pages beyond 32767 pixels (ImageThresholder::ThresholdToPix);
// but on its way it reaches past the last ink of a line of text, and beyond
// 32767 its positions wrap round. A row's projection reaches 10 pixels past
// the ink (PROJECTION_MARGIN, blobbox.cpp); the search for fixed-pitch
// characters steps one character pitch past it (check_pitch_sync3,
// pithsync.cpp, `x < right_edge + pitch` with an int16_t x), a pitch that the
// engine holds to four x-heights and 2 pixels (textord_words_maxspace,
// textord_pitch_range) and that the line cannot exceed. The far edge is the
// right one for lines, and the top one for columns of vertical text, which
// the engine turns a quarter to read as lines; and the text cannot be higher
// than the page's other side. Where the positions wrap the engine aborts
// ("right_edge >= left_edge", "best_fake < INT16_MAX"), crashes or searches
// for good: with one line of 40-pixel text to the right edge of a page 200
// pixels high it searched for good from 32745 pixels wide and aborted at
// 32767; with 1000-pixel text it crashed at 32400; columns of 40-pixel
// Japanese from the top of a page 600 pixels wide aborted it from 32730
// pixels high. A side is safe when it, the margin and the longest pitch stay
// within 32767: pages 200 pixels high up to 31954 pixels wide, 1000 pixels
// up to 28754, and any page up to 16378 pixels on both sides.

// The longest side that the engine can take on a page whose other side is
// `other_side` pixels.
int longest_page_side(int other_side);

// Whether the engine can take a page of `width` x `height` pixels (fractions
// for a copy of a page yet to be made).
bool engine_takes_page(double width, double height);

// Why the engine cannot take `page`, named `page_name` ("'wide.png'", "page 2
// of 'scan.tif'"), with its sides and the bound; empty if it can.
std::string page_sides_refusal(Pix* page, const std::string& page_name);

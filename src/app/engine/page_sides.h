#pragma once

struct TextExtent;

// The pages that the engine can take. Tesseract 5.3.0 counts positions on a
// page in 16 bits (TBOX and ICOORD hold int16_t), and itself refuses only
// pages beyond 32767 pixels (ImageThresholder::ThresholdToPix); but on its
// way it reaches past the last ink of a line of text, and beyond 32767 its
// positions wrap round. A row's projection reaches 10 pixels past the ink
// (PROJECTION_MARGIN, blobbox.cpp); the search for fixed-pitch characters
// steps one character pitch past it (check_pitch_sync3, pithsync.cpp,
// `x < right_edge + pitch` with an int16_t x), a pitch that the engine holds
// to four x-heights and 2 pixels (textord_words_maxspace, textord_pitch_range)
// and that the line cannot exceed. The far edge is the right one for lines,
// and the top one for columns of vertical text, which the engine turns a
// quarter to read as lines. Where the positions wrap the engine aborts
// ("right_edge >= left_edge", "best_fake < INT16_MAX"), crashes or searches
// for good: with one line of 40-pixel text to the right edge of a page 200
// pixels high it searched for good from 32745 pixels wide and aborted at
// 32767; with 1000-pixel text it crashed at 32400; columns of 40-pixel
// Japanese from the top of a page 600 pixels wide aborted it from 32730
// pixels high; 40-pixel text to the right edge of 32767 x 200, in black and
// white or in pale grey, and Japanese columns from the top of 600 x 32767
// in black and white aborted it ("right_edge >= left_edge"). So what bounds a page is
// where its ink ends and how high its letters are, not its sides: the
// engine's own tool reads one line of text on pages of 32000 and 32760 x
// 300, 600 x 32000, 1200 x 30000, 16379 x 16379, 12000 x 18000, 9000 x 24000
// and a 1200 dpi A3 scan (14032 x 19843) right, and the program reads them
// as it does. A line is safe when its far end, the margin and the longest
// pitch stay within 32767; the connected components bound both the end and
// the x-height (no letter is lower than the line's x-height), and a page's
// sides bound them where its pixels are not at hand.

// Whether the engine can take any page of `width` x `height` pixels, whatever
// it holds (fractions for a copy of a page yet to be made): its sides as the
// far ends of its lines, and the other side as the height of their text. Every
// page up to 16378 pixels on both sides, and pages 200 pixels high up to 31954
// pixels wide.
bool engine_takes_page(double width, double height);

// Whether the engine can take a page whose ink reaches as far as `extent` says.
bool engine_takes_text(const TextExtent& extent);

// The largest scale, at most 1, at which a page of `extent` stays within what
// the engine takes, two pixels of the copy's smoothing and rounding kept in
// hand.
double largest_scale_taken(const TextExtent& extent);

#pragma once

struct Pix;

namespace tesseract {
class TessBaseAPI;
}

// The clockwise quarter turns that make the page upright, as orientation
// detection (`orientation`, the engine of the "osd" pack) judges `binary`, a
// thresholded part of it, with confidence; -1 where it cannot tell. Asked
// where samples read turned tell nothing: a script that the engine reads
// with low confidence even the right way up (Hebrew with its vowel points,
// upright at 56, upside down at 43, a band of it turned at 52) is told by
// the shapes of its letters.
int upright_quarters(tesseract::TessBaseAPI& orientation, Pix* binary, int letter_height);

#pragma once

#include "app/image/pix_ptr.h"

#include <tesseract/publictypes.h>

#include <vector>

struct Pix;

// The simple ways of reading a page again that a user could try by hand, one
// step each: what the best of them gives, chosen by a page's ground truth, is
// how much better the page could be read without any judgement of the
// program's. Each is a copy of the page and the page segmentation mode to read
// that copy with.
struct SimpleWay {
    const char* name;
    tesseract::PageSegMode mode;
    // The copy of `page` that this way reads; none where the way cannot be
    // made of the page (smaller than Leptonica's window or tile).
    PixPtr (*copy)(Pix* page);
};

// Enlarged 2x and 3x, a 10-pixel white margin, Sauvola's and Otsu's
// thresholds, inverted, page segmentation modes 4, 6, 7 and 11, the three
// quarter turns, and enlarged 2x read as one block (mode 6).
const std::vector<SimpleWay>& simple_ways();

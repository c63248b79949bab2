#pragma once

#include "app/image/pix_ptr.h"

// What a page's ink asks for before it is read again: its text enlarged to
// the size the engine reads best, a white margin round text cut to its ink,
// its grain filtered away.
struct Mending {
    float enlargement = 1;
    int margin = 0;  // pixels
    bool without_grain = false;
    bool locally_thresholded = false;

    bool any() const { return enlargement > 1 || margin > 0 || without_grain || locally_thresholded; }
};
// The enlargement that brings letters of `letter_height` pixels to the size
// the engine reads best, and the white margin that text cut to its ink of
// that height wants.
float enlargement_for(int letter_height);
int margin_for(int letter_height);

// `page` turned by `quarters` and `degrees` (as turned_and_levelled does,
// in grey where it is levelled), then mended; null when a copy cannot be made.
PixPtr mended(Pix* page, int quarters, float degrees, const Mending& mending);

// Copies of a page in the forms that the second look reads it in; each is
// null when it cannot be made, or would change nothing.

// `page` turned clockwise by `quarters` quarter turns, then by `degrees`, on
// a canvas grown to hold all of it, the corners white.
PixPtr turned_and_levelled(Pix* page, int quarters, float degrees);
// `page` in grey with its light evened out: each pixel divided by the
// brightness of the paper around it (Leptonica's background normalisation),
// so that a shadow no longer crosses the engine's global threshold.
PixPtr evened(Pix* page);

// `page` thresholded pixel by pixel against the light and contrast round it
// (Sauvola's threshold), where one threshold for the whole page breaks
// blurred letters on a screen's moiré into specks.
PixPtr locally_thresholded(Pix* page);
// `page` in grey, `factor` times as large; null where the copy would pass
// the largest page that the engine is given.
PixPtr enlarged(Pix* page, float factor);
// `page` with a white margin `width` pixels wide all round.
PixPtr with_margin(Pix* page, int width);
// `page` in grey, filtered twice by the median of each pixel's 3 x 3
// neighbourhood: grain gone, strokes kept.
PixPtr without_grain(Pix* page);
// `page` with its curled lines made straight by Leptonica's dewarping, from
// the lines of `binary` (the page thresholded); null when it finds fewer
// than 15 long lines, or finds them straight, or bending either way (noise).
PixPtr flattened(Pix* page, Pix* binary);

#pragma once

#include "app/image/decoding_budget.h"

#include <cstddef>
#include <cstdint>

struct Pix;

struct GifFrames {
    int count = 0;
    PageSize first;  // the image that Leptonica makes
    // What decoding holds: giflib keeps every frame in memory, a byte a pixel,
    // beside the page Leptonica makes of the first.
    std::int64_t held_bytes = 0;
    // The palette entry that the first frame shows as transparent, or -1.
    // Leptonica ignores it, and the entry's colour is the ink's as often as
    // the paper's: black text on a transparent black ground reads as a black page.
    int transparent_index = -1;
};

// A GIF's frames as its block structure declares them.
GifFrames gif_frames(const std::uint8_t* data, std::size_t size);

// Marks the colour `transparent_index` of the colour-mapped page that
// Leptonica read from a GIF as transparent (alpha 0 in its colour map), for
// the page to be composed on white; nothing for -1.
void mark_transparent_colour(Pix* page, int transparent_index);

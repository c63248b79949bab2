#pragma once

#include "app/image/decoding_budget.h"

#include <cstddef>
#include <cstdint>

struct GifFrames {
    int count = 0;
    PageSize first;  // the image that Leptonica makes
    // What decoding holds: giflib keeps every frame in memory, a byte a pixel,
    // beside the page Leptonica makes of the first.
    std::int64_t held_bytes = 0;
};

// A GIF's frames as its block structure declares them.
GifFrames gif_frames(const std::uint8_t* data, std::size_t size);

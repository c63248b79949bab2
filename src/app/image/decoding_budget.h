#pragma once

#include <cstdint>
#include <string>

// The limits an image is held to, checked against what its headers declare
// before any of it is decoded.

// The engine refuses images with a side longer than this.
inline constexpr int max_image_side = 32767;

// What one image may cost. The engine's working copies of a page (grey,
// binary, line images) grow with its pixels whatever depth it comes in at,
// hence a limit in pixels; the decoders' cost is counted in bytes.
struct DecodingBudget {
    // A 16384 x 16384 page, as today's largest phone photos and 1200 dpi A3
    // scans make them.
    std::int64_t page_pixels = std::int64_t(16384) * 16384;
    // What decoding may hold at once: a 16384 x 16384 colour page held twice
    // (Leptonica reads a colour TIFF into an RGBA raster beside the page, and
    // a BMP's file stays beside its page), with a megabyte for headers.
    std::int64_t held_bytes = std::int64_t(16384) * 16384 * 4 * 2 + (std::int64_t(1) << 20);
};

struct PageSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// Why a page of `width` x `height` pixels is refused, or nothing.
std::string size_refusal(std::int64_t width, std::int64_t height, const DecodingBudget& budget);

// The bytes of a page of `depth` bits a pixel as Leptonica lays it out (rows
// padded to 32 bits); more than any budget for a side the engine cannot take.
std::int64_t page_bytes(std::int64_t width, std::int64_t height, int depth);
// The depth Leptonica decodes `samples` samples of `bits` each to.
int decoded_depth(int bits, int samples);

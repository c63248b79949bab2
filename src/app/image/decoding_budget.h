#pragma once

#include <cstdint>
#include <string>

// The limits an image is held to, checked against what its headers declare
// before any of it is decoded.

// The engine refuses images with a side longer than this.
inline constexpr int max_image_side = 32767;

// What decoding one image may cost. A page counts by its decoded bytes at its
// depth, not by its pixels: a 1200 dpi A3 scan in black and white is 35 MB,
// the same scan in colour 1.1 GB. What the engine's working copies of a page
// need is asked of the memory before recognition, where the page is known.
struct DecodingBudget {
    // What decoding may hold at once: a 16384 x 16384 colour page held twice
    // (Leptonica reads a colour TIFF into an RGBA raster beside the page, and
    // a BMP's file stays beside its page), with a megabyte for headers.
    std::int64_t held_bytes = std::int64_t(16384) * 16384 * 4 * 2 + (std::int64_t(1) << 20);
};

struct PageSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// Why a page of `size` whose decoding holds `held_bytes` at once is refused,
// or nothing.
std::string page_refusal(const PageSize& size, std::int64_t held_bytes, const DecodingBudget& budget);

// The bytes of a page of `depth` bits a pixel as Leptonica lays it out (rows
// padded to 32 bits); more than any budget for a side the engine cannot take.
std::int64_t page_bytes(std::int64_t width, std::int64_t height, int depth);
// The depth Leptonica decodes `samples` samples of `bits` each to.
int decoded_depth(int bits, int samples);

// `bytes` in whole megabytes, rounded up, as reports give them: "35 MB".
std::string megabytes(std::int64_t bytes);

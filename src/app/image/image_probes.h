#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What an image file declares of itself, read from its structure before any
// of it is decoded, and the limits it is held to.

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

// Why a page of `width` x `height` pixels is refused, or nothing.
std::string size_refusal(std::int64_t width, std::int64_t height, const DecodingBudget& budget);

// The bytes of a page of `depth` bits a pixel as Leptonica lays it out (rows
// padded to 32 bits); more than any budget for a side the engine cannot take.
std::int64_t page_bytes(std::int64_t width, std::int64_t height, int depth);
// The depth Leptonica decodes `samples` samples of `bits` each to.
int decoded_depth(int bits, int samples);

struct PageSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

struct TiffPage {
    PageSize size;            // as its directory declares it
    std::uint64_t directory;  // where its directory starts in the file
    std::int64_t held_bytes;  // what decoding it holds at once
    std::string unsupported;  // why Leptonica cannot decode it, or nothing
};

// Every page of the TIFF open as `fd`, of `size` bytes, in order, read from
// the file without holding it; nothing when the first page cannot be read, a
// directory is cut short by the end of the file, or the chain loops. A link
// to nowhere (past the end, into the header) or to a directory that libtiff
// cannot read ends the chain: the pages before it are kept.
std::optional<std::vector<TiffPage>> tiff_pages(int fd, std::uint64_t size);

struct GifFrames {
    int count = 0;
    PageSize first;  // the image that Leptonica makes
    // What decoding holds: giflib keeps every frame in memory, a byte a pixel,
    // beside the page Leptonica makes of the first.
    std::int64_t held_bytes = 0;
};

// A GIF's frames as its block structure declares them.
GifFrames gif_frames(const std::uint8_t* data, std::size_t size);

// Drops a PNG's text chunks (tEXt, zTXt, iTXt) in place and returns the size
// left; nothing when a chunk runs past the end of the data or no IEND closes
// it. `data` starts with the PNG signature.
std::optional<std::size_t> drop_png_text(std::uint8_t* data, std::size_t size);

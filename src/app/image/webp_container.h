#pragma once

#include "app/image/decoding_budget.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

struct Pix;

// A WebP's RIFF container, walked by libwebp's demuxer before anything is
// decoded: every chunk within what the file holds, the frames within the
// canvas. Leptonica reads a still image; of an animation, which it cannot
// read, the first frame is read, as of a GIF.

struct WebpLayout {
    PageSize canvas;
    // What decoding its page holds at once: the page, and the decoder's own
    // planes of the frame.
    std::int64_t held_bytes = 0;
};

// The layout of the WebP in `data`; nothing when its container is damaged or
// cut short where the image lies (a chunk after a still image that lies about
// its size damages nothing that the decoder reads).
std::optional<WebpLayout> webp_layout(const std::uint8_t* data, std::size_t size);

// The data of its EXIF chunk; empty when there is none, or when the
// container is damaged: a chunk that lies about its size is no orientation to
// turn the pixels by.
std::span<const std::uint8_t> webp_exif(const std::uint8_t* data, std::size_t size);

// The page: a still image as Leptonica reads it, or an animation's first frame
// on its canvas, transparent around the frame, with its alpha (4 samples a
// pixel). Null when it cannot be decoded.
Pix* read_webp_page(const std::uint8_t* data, std::size_t size);

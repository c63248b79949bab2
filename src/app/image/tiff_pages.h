#pragma once

#include "app/image/decoding_budget.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Pix;

// A TIFF read from its descriptor page by page, never whole: its chain of
// page directories walked before anything is decoded, then each page decoded
// on its own.

struct TiffPage {
    PageSize size;            // as its directory declares it
    std::uint64_t directory;  // where its directory starts in the file
    std::int64_t held_bytes;  // what decoding it holds at once
    std::string unsupported;  // why it cannot be decoded, or nothing
    // Colours from a palette, with an alpha sample beside each index: a page
    // that Leptonica refuses (it takes the two samples for grey and alpha,
    // then finds a palette on its colour page), decoded here instead.
    bool palette_with_alpha = false;
};

// Every page of the TIFF open as `fd`, of `size` bytes, in order, read from
// the file without holding it; nothing when the first page cannot be read, a
// directory is cut short by the end of the file, or the chain loops. A link
// to nowhere (past the end, into the header) or to a directory that libtiff
// cannot read ends the chain: the pages before it are kept.
std::optional<std::vector<TiffPage>> tiff_pages(int fd, std::uint64_t size);

// Decodes the page of the TIFF open as `fd` (of `size` bytes) whose directory
// starts at `directory`, reading the file as Leptonica asks for it: only that
// page's directory and data are read, and nothing of the file is changed. A
// page of palette and alpha (TiffPage::palette_with_alpha) comes in colour
// with its alpha (4 samples a pixel). Null when it cannot be decoded.
Pix* read_tiff_page(int fd, std::uint64_t size, std::uint64_t directory, bool palette_with_alpha);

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

// Who decodes a page: Leptonica, or the tile walk (tiff_tiles.h) for the
// pages that Leptonica refuses although libtiff decodes them.
enum class TiffDecoder { leptonica, tile_walk };

struct TiffPage {
    PageSize size;            // as its directory declares it
    std::uint64_t directory;  // where its directory starts in the file
    std::int64_t held_bytes;  // what decoding it holds at once
    std::string unsupported;  // why it cannot be decoded, or nothing
    TiffDecoder decoder = TiffDecoder::leptonica;
};

// Every page of the TIFF open as `fd`, of `size` bytes, in order, read from
// the file without holding it; nothing when its first page's directory cannot
// be read. A chain damaged after whole pages keeps those pages, as a file cut
// short in its download keeps the pages before the cut: a link cut short, to
// nowhere (past the end, into the header), to a directory cut short or that
// libtiff cannot read, or back to a page before, ends the chain there. The
// smaller copies of a page that a pyramid holds beside it (reduced-resolution
// subfiles) are no pages of their own: they are left out where the file
// holds a page at its full resolution.
std::optional<std::vector<TiffPage>> tiff_pages(int fd, std::uint64_t size);

// Decodes the page of the TIFF open as `fd` (of `size` bytes) whose directory
// starts at `directory` with `decoder`, at the resolution that its directory
// gives: only that page's directory and data are read, and nothing of the
// file is changed. Null when it cannot be decoded.
Pix* read_tiff_page(int fd, std::uint64_t size, std::uint64_t directory, TiffDecoder decoder);

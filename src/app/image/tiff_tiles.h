#pragma once

#include <cstdint>
#include <string>

struct Pix;
typedef struct tiff TIFF;

// The pages of a TIFF that Leptonica does not decode, decoded by libtiff one
// block at a time straight into the page: a page in tiles, a tile each time,
// and a page of palette indices beside an alpha sample, a row each time. Only
// the page and one block are held, never the file. Each page comes as
// Leptonica makes a page of strips of the same samples: at their depth, with
// their colour map, a page of grey or colour with alpha in colour with its
// alpha, turned as its Orientation tag says.

// What decoding the current page of `tiff` so holds at once: the page and a
// block, as libtiff decodes it and as it is laid into the page.
std::int64_t tile_walk_held_bytes(TIFF* tiff);

// Why the current page of `tiff` cannot be decoded so, or nothing. Holds only
// where Leptonica would take the same samples in strips.
std::string tile_walk_refusal(TIFF* tiff);

// The current page of `tiff` decoded, or null when its data cannot be
// decoded or its page cannot be had.
Pix* read_by_tile_walk(TIFF* tiff);

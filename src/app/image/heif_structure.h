#pragma once

#include "app/image/decoding_budget.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// What libheif 1.15 does with a HEIF file's derived images (a grid: how
// phones store a photo, in tiles of 512 x 512; an overlay; an identity
// transform of another image) and never tells: it allocates a grid's or an
// overlay's canvas at the size the item's own data declares, whatever the
// image's 'ispe' says, before any tile is decoded; it decodes every tile of
// every grid that a grid derives from, looking each one up in lists as long
// as the file's (19881 tiles of 64 x 64 took 99 s); and it follows an image's
// first derivation without end where two derive from each other. And it
// takes an image's sides from its 'ispe', which may be missing or lie, where
// the decoders allocate what the coded pictures declare. Hence this walk over
// the boxes that name, locate and describe the items (meta, pitm, iinf, iloc,
// iref, iprp, idat), before anything is decoded.
// libheif follows derivations by recursion, each of its steps taking far more
// stack than one here: a chain of 500 identities needed between 512 kB and
// 1 MB of stack, and 10000 overran the 8 MB of the main thread; its memory
// grows with the square of the chain (2000 steps held 200 MB). Phones derive
// at most twice (a transform of a grid); 256 steps take some 400 kB of stack.
inline constexpr int deepest_heif_derivation = 256;

struct HeifStructure {
    // The canvases of the 'grid' and 'iovl' items, as their data declares
    // them. An item whose data libheif could not read (outside the file, too
    // short for its fields, of a construction it does not know) has none.
    std::vector<PageSize> canvases;
    // The coded pictures that decoding the shown image decodes: its tiles,
    // and theirs where they are derived images too. Nothing where the
    // derivations loop or go deeper than deepest_heif_derivation.
    std::optional<std::uint64_t> shown_pictures;
    // The items that the 'iloc' box lists.
    std::uint64_t located_items = 0;
    // The image item that is shown: the primary one, or the image whose
    // thumbnail the primary item is (through a chain of thumbnails).
    std::uint32_t shown_item = 0;
    // What decoding it makes, its transforms applied, as the coded pictures
    // and the derived images' data declare it (whatever its 'ispe' says);
    // nothing where a coded picture declares no sides of its own.
    std::optional<PageSize> shown_size;
    // The largest coded picture that decoding it decodes, as its sequence
    // header declares it.
    PageSize largest_picture;
    // Whether its colours are stored multiplied by its alpha, as its 'prem'
    // references say: libheif marks the decoded image so only where the
    // reference is the shown item's own.
    bool premultiplied = false;
    // A clean aperture ('clap') that libheif 1.15 refuses as it reads the
    // file, which it then reports as having no 'meta' box.
    bool invalid_clean_aperture = false;
};

// The structure of the HEIF file `data` of `size` bytes, read as libheif
// reads it: the top-level boxes up to the first that is cut short, then in
// each 'meta' box among them the first 'pitm', 'iinf', 'iloc', 'iref', 'iprp'
// and 'idat' (libheif keeps the last 'meta' it reads whole; they are all
// looked at, each adding to what this tells, and the last tells the shown
// image's sides). Nothing when a box that names, locates or describes the
// items is cut short.
std::optional<HeifStructure> heif_structure(const std::uint8_t* data, std::size_t size);

#pragma once

#include "app/image/pix_ptr.h"

#include <cstddef>
#include <cstdint>
#include <span>

// A camera or a phone stores its pixels as the sensor lay and says in its
// EXIF data how they are to be shown; editors that turn a page by its tag
// alone do the same. Leptonica ignores that; every viewer applies it, so the
// page is read as the viewers show it.

// EXIF data: the TIFF structure that a JPEG's APP1 segment holds after
// "Exif\0\0", and a PNG's eXIf chunk and a WebP's EXIF chunk hold as it is
// (some writers put the heading there too).
using ExifData = std::span<const std::uint8_t>;

// The EXIF data of a JPEG's first segments; empty when there is none. Reads
// nothing outside `jpeg`'s `size` bytes, whatever they hold.
ExifData jpeg_exif(const std::uint8_t* jpeg, std::size_t size);

// The Orientation value (1 to 8) of `exif`'s first directory; 1, the pixels
// as stored, when there is none or the data is damaged or of no such value.
// Reads nothing outside `exif`.
int exif_orientation(ExifData exif);

// `page` turned and mirrored as `orientation` asks, so that it stands as
// shown; the page as it is for 1 or any value outside 1 to 8. Null when the
// memory for the turned page cannot be had.
PixPtr upright_page(PixPtr page, int orientation);

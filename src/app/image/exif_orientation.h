#pragma once

#include "app/image/pix_ptr.h"

#include <cstddef>
#include <cstdint>

// A JPEG from a camera or a phone holds its pixels as the sensor lay and says
// in its EXIF data how they are to be shown. Leptonica ignores that; every
// viewer applies it, so the page is read as the viewers show it.

// The Orientation value (1 to 8) of the EXIF data in a JPEG's first segments;
// 1, the pixels as stored, when there is none or the data is damaged or of
// no such value. Reads nothing outside `jpeg`'s `size` bytes, whatever they hold.
int jpeg_exif_orientation(const std::uint8_t* jpeg, std::size_t size);

// `page` turned and mirrored as `orientation` asks, so that it stands as
// shown; the page as it is for 1 or any value outside 1 to 8. Null when the
// memory for the turned page cannot be had.
PixPtr upright_page(PixPtr page, int orientation);

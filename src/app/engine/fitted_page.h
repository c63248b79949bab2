#pragma once

#include "app/image/pix_ptr.h"

#include <string>

// A page as the engine can take it (see page_sides.h).
struct FittedPage {
    // The copy to read; none where the page is read as it is.
    PixPtr scaled;
    // For standard error, where the page was scaled: what was done and why.
    std::string note;
};

// `page`, named `page_name` ("'wide.png'", "page 2 of 'scan.tif'"), as it is
// where its sides or its ink stay within the engine's 16-bit positions, and
// otherwise at the largest scale that does, which is about a half at the
// least: no page up to 32767 pixels on a side is beyond that. Throws
// std::bad_alloc where the memory for measuring or scaling it cannot be had.
FittedPage fitted_page(Pix* page, const std::string& page_name);

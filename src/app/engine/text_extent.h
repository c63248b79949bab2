#pragma once

#include <optional>

struct Pix;

// How far a page's ink reaches and how large its text is, as the engine's
// 16-bit positions need to know it (see page_sides.h): measured on the
// page's connected components, each letter or word of a line one of them.
struct TextExtent {
    // One past the last column of ink, from the left edge: where the engine's
    // lines end.
    int right = 0;
    // From the bottom edge to the first row of ink: where the engine's lines
    // end once it turns columns of vertical text a quarter to read them.
    int top = 0;
    // The tallest and the widest component: as high as any line's letters can
    // be, and as wide as any vertical column's.
    int tallest = 0;
    int widest = 0;
};

// The extent of the ink on `page`, dark on light as the engine's threshold
// takes it; all 0 on a blank page. Nothing when the memory for the page in
// black and white cannot be had. A 1200 dpi A3 page full of text (14032 x
// 19843) is measured in 0.15 s in black and white and in 0.25 s in grey.
std::optional<TextExtent> text_extent(Pix* page);

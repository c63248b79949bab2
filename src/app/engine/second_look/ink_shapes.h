#pragma once

#include <memory>

struct Boxa;
struct Pix;

// The boxes of the 8-connected shapes of a thresholded page, destroyed with
// their owner; null when Leptonica cannot make them.
using ShapeBoxes = std::unique_ptr<Boxa, void (*)(Boxa*)>;
ShapeBoxes shape_boxes(Pix* binary);

// What the connected shapes of a thresholded page tell of its text.
struct InkShapes {
    int letters = 0;        // shapes of a letter's proportions, 3 pixels high or more
    int letter_height = 0;  // their median height in pixels
    int judgeable = 0;      // letters that orientation detection weighs (below)
    int specks = 0;         // shapes of at most 3 x 3 pixels: grain, dust, or dots and commas
    bool cut = false;       // letters touch three or four of the page's edges: text cut to its ink
};

InkShapes ink_shapes(Pix* binary);

// Orientation detection judges a page by its blobs at least 10 pixels high
// and at most twice as long as wide, and gives up below 25 of them ("Too few
// characters", osdetect.cpp: half of min_characters_to_try).
inline constexpr int orientation_least_blob_height = 10;
inline constexpr int orientation_least_blobs = 25;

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
    int specks = 0;         // shapes of at most 3 x 3 pixels: grain, dust, or dots and commas
    bool cut = false;       // letters within a third of their height of three or four of the page's
                            // edges: text cut to its ink
    ShapeBoxes boxes{nullptr, nullptr};  // all the shapes, letters or not
};

InkShapes ink_shapes(Pix* binary);

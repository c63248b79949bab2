#pragma once

#include "app/engine/shape_boxes.h"

struct Pix;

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

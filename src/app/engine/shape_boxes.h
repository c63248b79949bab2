#pragma once

#include <memory>

struct Boxa;
struct Pix;

// The boxes of the 8-connected shapes of a thresholded page, destroyed with
// their owner; null when Leptonica cannot make them.
using ShapeBoxes = std::unique_ptr<Boxa, void (*)(Boxa*)>;
ShapeBoxes shape_boxes(Pix* binary);

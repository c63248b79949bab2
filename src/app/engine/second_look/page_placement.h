#pragma once

struct InkShapes;
struct Pix;
struct TextLines;

namespace tesseract {
class TessBaseAPI;
}

// How a page should lie for its lines to run across and its letters to
// stand upright: the quarter turns and the angle that its lines show, and the
// quarter turns that orientation detection reports where they agree with its
// lines.
struct Placement {
    int quarters = 0;       // clockwise, then
    float angle = 0;        // degrees clockwise
    bool judged = false;    // orientation detection gave the quarters
    bool vertical = false;  // judged upright with its lines running down: vertical columns
};

// `binary` is the page thresholded; `orientation` the orientation detection
// engine, or null without its pack.
Placement page_placement(Pix* binary, const TextLines& lines, const InkShapes& shapes,
                         tesseract::TessBaseAPI* orientation);

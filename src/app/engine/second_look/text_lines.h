#pragma once

struct Pix;

// The lines of text on a thresholded page, as a skew search sees them: which
// way they run and at what angle, up to 45 degrees from across or from down.
struct TextLines {
    bool found = false;     // lines that the search could follow: text, not a photo or noise
    bool run_down = false;  // the page must turn a quarter for them to run across
    float angle = 0;        // degrees to turn the page by (clockwise) after that quarter, to set them level
    int letter_height = 0;  // the median height of its shapes of letters and words, in pixels; 0 without any
};

TextLines text_lines(Pix* binary);

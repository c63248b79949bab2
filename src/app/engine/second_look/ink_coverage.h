#pragma once

struct Pix;
struct Reading;

// Where the engine's threshold made the page black, and whether the words of
// a reading cover the ink that looks like text.
struct InkCoverage {
    bool any = false;     // any ink at all
    bool covered = true;  // most of the text-like ink lies in the boxes of words
};

// `binary` is the page as the engine thresholded it for `reading`.
InkCoverage ink_coverage(const Reading& reading, Pix* binary);

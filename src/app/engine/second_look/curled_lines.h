#pragma once

struct Reading;

// What the engine's own lines of a first reading tell of a curl in the page:
// enough long lines for dewarping to model them (15), and whether pieces of
// them stand side by side, a word's gap apart, where a book's spine bends
// its lines into pieces that the layout analysis reads as two columns. A
// curl itself shows only in dewarping's model (mended_pages.h): the engine
// fits each line straight, and the spread of their slopes was as wide on
// noisy scans of straight lines as on drawn curled pages.
struct CurledLines {
    int long_lines = 0;    // lines at least four times as long as they are high
    int side_by_side = 0;  // lines that follow another at its height, a word's gap away
    bool enough = false;   // enough long lines to model
    bool broken = false;   // and pieces side by side among them
};

CurledLines curled_lines(const Reading& reading);

#pragma once

struct Reading;

// What the engine's own lines of a first reading show of a curl in the page:
// straight lines all slope alike, where lines that bend towards a book's
// spine slope more at the top and bottom of the page than in its middle, or
// break into pieces side by side.
struct CurledLines {
    int long_lines = 0;      // lines at least four times as long as they are high
    float slope_spread = 0;  // degrees between their 10th and 90th percentile slopes
    int side_by_side = 0;    // lines that follow another at its height, a word's gap away
    bool curled = false;
};

CurledLines curled_lines(const Reading& reading);

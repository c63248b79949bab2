#pragma once

struct Reading;

// Where the lines of a page that the engine read as words run, and at what
// angle, from its own lines: words taller than wide run down, and the
// baselines of long lines slope by the page's angle. Unknown below five
// words of three letters and three long lines.
struct LineDirection {
    bool known = false;
    bool run_down = false;
    float angle = 0;  // degrees clockwise that the page's lines slope by
};

LineDirection line_direction(const Reading& reading);

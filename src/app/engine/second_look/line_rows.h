#pragma once

struct Reading;

// How many rows the engine's own lines of a reading stack in: a line that
// its layout analysis broke into pieces side by side is one row, lines
// above one another are as many. None for a reading of no lines.
int line_rows(const Reading& reading);

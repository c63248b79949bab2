#include "app/engine/second_look/curled_lines.h"

#include "app/engine/second_look/reading.h"

#include <algorithm>

namespace {

// Dewarping builds its model from 15 long lines or more.
constexpr int least_lines_to_flatten = 15;
// Two pieces or more: one pair of lines side by side is a heading and its
// page number as often as a curl.
constexpr int least_pieces = 2;

}  // namespace

CurledLines curled_lines(const Reading& reading)
{
    CurledLines curl;
    const Reading::Line* before = nullptr;
    for (const Reading::Line& line : reading.lines) {
        const int height = std::max(1, line.box.height());
        curl.long_lines += line.x2 - line.x1 >= 4 * height;
        if (before) {
            const int overlap = std::min(before->box.bottom, line.box.bottom) - std::max(before->box.top, line.box.top);
            const int gap = line.box.left - before->box.right;
            curl.side_by_side += 2 * overlap > height && gap >= 0 && gap <= 2 * height;
        }
        before = &line;
    }
    curl.enough = curl.long_lines >= least_lines_to_flatten;
    curl.broken = curl.enough && curl.side_by_side >= least_pieces;
    return curl;
}

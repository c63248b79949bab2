#include "app/engine/second_look/curled_lines.h"

#include "app/engine/second_look/reading.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Dewarping builds its model from 15 long lines or more.
constexpr int least_lines_to_flatten = 15;
constexpr float curled_slope_spread = 1.5f;

}  // namespace

CurledLines curled_lines(const Reading& reading)
{
    CurledLines curl;
    std::vector<float> slopes;
    const Reading::Line* before = nullptr;
    for (const Reading::Line& line : reading.lines) {
        const int height = std::max(1, line.box.height());
        if (line.x2 - line.x1 >= 4 * height)
            slopes.push_back(float(std::atan2(line.y2 - line.y1, line.x2 - line.x1) * 180 / M_PI));
        if (before) {
            const int overlap = std::min(before->box.bottom, line.box.bottom) - std::max(before->box.top, line.box.top);
            const int gap = line.box.left - before->box.right;
            curl.side_by_side += 2 * overlap > height && gap >= 0 && gap <= 2 * height;
        }
        before = &line;
    }
    curl.long_lines = int(slopes.size());
    if (curl.long_lines < least_lines_to_flatten)
        return curl;
    std::sort(slopes.begin(), slopes.end());
    curl.slope_spread = slopes[slopes.size() * 9 / 10] - slopes[slopes.size() / 10];
    curl.curled = curl.slope_spread >= curled_slope_spread;
    return curl;
}

/*
 * Takes the page's direction by majority of its longer words and its angle from the median
 * baseline, so a few misread ones sway neither.
 */
#include "app/engine/second_look/line_direction.h"

#include "app/engine/second_look/reading.h"

#include <algorithm>
#include <cmath>
#include <vector>

LineDirection line_direction(const Reading& reading)
{
    LineDirection direction;
    int long_words = 0, tall = 0;
    for (const Reading::Word& word : reading.words)
        if (word.characters >= 3) {
            ++long_words;
            tall += word.box.height() > 2 * word.box.width();
        }
    // With y growing downwards, a baseline that falls to the right gives a positive, clockwise
    // angle.
    std::vector<float> slopes;
    for (const Reading::Line& line : reading.lines)
        if (line.x2 - line.x1 > 4 * line.box.height())
            slopes.push_back(float(std::atan2(line.y2 - line.y1, line.x2 - line.x1) * 180 / M_PI));
    if (long_words < 5 || slopes.size() < 3)
        return direction;
    direction.known = true;
    direction.run_down = 2 * tall > long_words;
    // Sorts only as far as the middle needs; of four slopes it takes the third.
    std::nth_element(slopes.begin(), slopes.begin() + slopes.size() / 2, slopes.end());
    direction.angle = slopes[slopes.size() / 2];
    return direction;
}

#include "app/engine/page_sides.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr int engine_positions = INT16_MAX;
constexpr int projection_margin = 10;

// The longest character pitch that the engine may try on a line of text no
// higher than `other_side`: four x-heights, rounded up, and the 2 pixels of
// its pitch range.
std::int64_t longest_pitch(double other_side)
{
    return std::int64_t(4 * other_side) + 3;
}

bool side_fits(double side, double other_side)
{
    const double pitch = std::min<double>(side, double(longest_pitch(other_side)));
    return side >= 1 && side + projection_margin + pitch <= engine_positions;
}

}  // namespace

int longest_page_side(int other_side)
{
    // Where the line itself bounds the pitch, the side counts twice.
    const std::int64_t bounded_by_line = (engine_positions - projection_margin) / 2;
    const std::int64_t bounded_by_text = engine_positions - projection_margin - longest_pitch(other_side);
    return int(std::max(bounded_by_line, bounded_by_text));
}

bool engine_takes_page(double width, double height)
{
    return side_fits(width, height) && side_fits(height, width);
}

std::string page_sides_refusal(Pix* page, const std::string& page_name)
{
    const int width = pixGetWidth(page);
    const int height = pixGetHeight(page);
    if (engine_takes_page(width, height))
        return {};
    const bool too_wide = !side_fits(width, height);
    const int other = too_wide ? height : width;
    return "Cannot recognise " + page_name + " (" + std::to_string(width) + " x " + std::to_string(height)
           + " pixels): the OCR engine takes a page " + std::to_string(other) + " pixels "
           + (too_wide ? "high" : "wide") + " up to " + std::to_string(longest_page_side(other)) + " pixels "
           + (too_wide ? "wide" : "high")
           + ", as it counts positions in 16 bits and reaches past a line of text by up to four times its "
             "height. Scale the image down or cut it into parts.";
}

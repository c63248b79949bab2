#include "app/engine/page_sides.h"

#include "app/engine/text_extent.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int engine_positions = INT16_MAX;
constexpr int projection_margin = 10;
// Four x-heights, rounded up, and the 2 pixels of the pitch range.
constexpr int pitch_per_x_height = 4;
constexpr int pitch_allowance = 3;
// What a scaled copy's rounding and smoothing may add to an edge or a letter,
// in pixels of the copy: Leptonica samples a black-and-white page, and
// interpolates a grey or colour one from neighbours or averages it over
// boxes, each at most a pixel of the copy away, so that ink spreads by a
// pixel at most, and the threshold of the copy may take that pixel for ink.
constexpr int scaling_allowance = 2;

// The longest character pitch that the engine may try on a line whose letters
// are at most `text_height` high.
double longest_pitch(double text_height)
{
    return pitch_per_x_height * text_height + pitch_allowance;
}

// Whether a line that ends `far_end` pixels from where positions start, with
// text at most `text_height` high, stays within the engine's positions.
bool line_fits(double far_end, double text_height)
{
    const double pitch = std::min(far_end, longest_pitch(text_height));
    return far_end + projection_margin + pitch <= engine_positions;
}

// The largest scale at which such a line fits: the far end and the pitch
// shrink with the page, the margin and the pitch's allowance do not.
double line_scale(double far_end, double text_height)
{
    const double room = engine_positions - projection_margin - pitch_allowance
                        - (1 + pitch_per_x_height) * scaling_allowance;
    const double length = far_end + std::min(far_end, pitch_per_x_height * text_height);
    return length > 0 ? room / length : 1;
}

}  // namespace

bool engine_takes_page(double width, double height)
{
    return width >= 1 && height >= 1 && line_fits(width, height) && line_fits(height, width);
}

bool engine_takes_text(const TextExtent& extent)
{
    return line_fits(extent.right, extent.tallest) && line_fits(extent.top, extent.widest);
}

double largest_scale_taken(const TextExtent& extent)
{
    if (engine_takes_text(extent))
        return 1;
    return std::min({1.0, line_scale(extent.right, extent.tallest), line_scale(extent.top, extent.widest)});
}

#include "app/engine/fitted_page.h"

#include "app/engine/page_sides.h"
#include "app/engine/text_extent.h"

#include <leptonica/allheaders.h>

#include <charconv>
#include <new>

namespace {

std::string sides(Pix* page)
{
    return std::to_string(pixGetWidth(page)) + " x " + std::to_string(pixGetHeight(page)) + " pixels";
}

// "99.5 %", with a point whatever the locale (the window sets the user's).
std::string percent(double scale)
{
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, scale * 100, std::chars_format::fixed, 1);
    return std::string(digits, written.ptr) + " %";
}

}  // namespace

FittedPage fitted_page(Pix* page, const std::string& page_name)
{
    // Most pages: their sides settle it, and nothing is measured.
    if (engine_takes_page(pixGetWidth(page), pixGetHeight(page)))
        return {};
    const std::optional<TextExtent> extent = text_extent(page);
    if (!extent)
        throw std::bad_alloc();
    if (engine_takes_text(*extent))
        return {};
    const double scale = largest_scale_taken(*extent);
    PixPtr scaled(pixScale(page, float(scale), float(scale)));
    if (!scaled)
        throw std::bad_alloc();
    std::string note = "Note: " + page_name + " (" + sides(page) + ") is read scaled to " + percent(scale) + ", "
                       + sides(scaled.get())
                       + ": its text reaches too close to its edge for the OCR engine, which counts positions on a "
                         "page in 16 bits.";
    return {std::move(scaled), std::move(note)};
}

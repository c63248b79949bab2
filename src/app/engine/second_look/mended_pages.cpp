#include "app/engine/second_look/mended_pages.h"

#include "app/engine/page_sides.h"
#include "app/engine/second_look/page_copies.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace {

// The largest page that a copy may grow to: 16384 x 16384 pixels, as today's
// largest phone photos and 1200 dpi A3 scans.
constexpr std::int64_t largest_copy_pixels = std::int64_t(16384) * 16384;
// Curvature in Leptonica's micro-units, line by line: lines that curl bend
// all one way, drawn curled book pages by 27 to 67, photos of curled
// catalogue pages by -7 to -119; pages of straight lines measured -7 to 7,
// and noisy scans at 75 and 150 dpi from -341 to 255, their lines bending
// either way.
constexpr int least_curvature = 20;
// The model is built on the page halved above this many pixels: a quarter
// of the cost (0.4 s on a 23-megapixel scan).
constexpr double full_size_model_pixels = 4e6;

// Small text is enlarged to the preferred height, by at most the largest
// factor. The engine's documentation puts the best x-height at 20 to 30
// pixels, with little chance below 10; the median letter of Latin text is
// about its x-height. On pages drawn at 7 to 12 pixels in Latin, Cyrillic,
// Devanagari and Japanese, enlarged to median heights of 12, 14, 16 and 18,
// 14 read best: a CER of 0 to 0.025 against 0.03 to 1 before.
constexpr int preferred_letter_height = 14;
constexpr float largest_enlargement = 4;

bool fits(double width, double height)
{
    return engine_takes_page(width, height) && width * height <= double(largest_copy_pixels);
}

// A colour copy as the engine reads it. Leptonica keeps 32-bit pixels with a
// fourth byte that a page read from a file has as 0 throughout, and that
// new pixels (a margin, a turned page's corners) get as 255; the engine's
// threshold takes that byte for a fourth channel and splits the page along
// it, so that a word with a white margin read as nothing. A page with real
// transparency is set on white, as the engine sets a PNG read from a file.
PixPtr opaque(PixPtr copy)
{
    if (!copy || pixGetDepth(copy.get()) != 32)
        return copy;
    if (pixGetSpp(copy.get()) == 4)
        copy.reset(pixRemoveAlpha(copy.get()));
    if (copy)
        pixSetSpp(copy.get(), 3);
    if (copy)
        pixSetComponentArbitrary(copy.get(), L_ALPHA_CHANNEL, 0);
    return copy;
}

// Sauvola's threshold: windows of 33 pixels, and a factor of 0.34.
constexpr int sauvola_half_window = 16;
constexpr float sauvola_factor = 0.34f;

}  // namespace

float enlargement_for(int letter_height)
{
    return letter_height > 0 ? std::min(largest_enlargement, float(preferred_letter_height) / float(letter_height)) : 1;
}

int margin_for(int letter_height)
{
    // A border of 5 to 80 pixels all made a word cut to its ink readable.
    return std::max(10, letter_height);
}

PixPtr mended(Pix* page, int quarters, float degrees, const Mending& mending)
{
    // Levelled in grey: a colour page turned by an angle cost a tenth more
    // to turn and to read, for no difference in its text.
    const PixPtr grey = degrees != 0 && pixGetDepth(page) == 32 ? PixPtr(pixConvertRGBToLuminance(page)) : nullptr;
    PixPtr copy = turned_and_levelled(grey ? grey.get() : page, quarters, degrees);
    if (copy && mending.without_grain)
        copy = without_grain(copy.get());
    if (copy && mending.enlargement > 1)
        copy = enlarged(copy.get(), mending.enlargement);
    if (copy && mending.locally_thresholded)
        copy = locally_thresholded(copy.get());
    if (copy && mending.margin > 0)
        copy = with_margin(copy.get(), mending.margin);
    return opaque(std::move(copy));
}

PixPtr turned_and_levelled(Pix* page, int quarters, float degrees)
{
    PixPtr turned(quarters % 4 ? pixRotateOrth(page, quarters % 4) : pixClone(page));
    if (!turned || degrees == 0)
        return turned;
    const double radians = degrees * M_PI / 180;
    const double width = pixGetWidth(turned.get()), height = pixGetHeight(turned.get());
    const double grown_width = width * std::abs(std::cos(radians)) + height * std::abs(std::sin(radians));
    const double grown_height = width * std::abs(std::sin(radians)) + height * std::abs(std::cos(radians));
    if (!fits(grown_width, grown_height))
        return nullptr;
    return PixPtr(pixRotate(turned.get(), float(radians), L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, int(grown_width),
                            int(grown_height)));
}

PixPtr evened(Pix* page)
{
    const PixPtr grey = grey_copy(page);
    return PixPtr(grey ? pixBackgroundNormSimple(grey.get(), nullptr, nullptr) : nullptr);
}

PixPtr locally_thresholded(Pix* page)
{
    // A phone photo of a screen of code, read as nothing by the engine's
    // threshold, read so at a CER of 0.028 by the engine's tool.
    const PixPtr grey = grey_copy(page);
    Pix* thresholded = nullptr;
    if (!grey || pixSauvolaBinarize(grey.get(), sauvola_half_window, sauvola_factor, 1, nullptr, nullptr, nullptr,
                                    &thresholded) != 0)
        return nullptr;
    return PixPtr(thresholded);
}

PixPtr enlarged(Pix* page, float factor)
{
    if (!fits(double(pixGetWidth(page)) * factor, double(pixGetHeight(page)) * factor))
        return nullptr;
    const PixPtr grey = grey_copy(page);
    return PixPtr(grey ? pixScale(grey.get(), factor, factor) : nullptr);
}

PixPtr with_margin(Pix* page, int width)
{
    if (!fits(double(pixGetWidth(page)) + 2 * width, double(pixGetHeight(page)) + 2 * width))
        return nullptr;
    return PixPtr(pixAddBlackOrWhiteBorder(page, width, width, width, width, L_GET_WHITE_VAL));
}

PixPtr without_grain(Pix* page)
{
    const PixPtr grey = grey_copy(page);
    const PixPtr once(grey ? pixMedianFilter(grey.get(), 3, 3) : nullptr);
    return PixPtr(once ? pixMedianFilter(once.get(), 3, 3) : nullptr);
}

PixPtr flattened(Pix* page, Pix* binary)
{
    // Halved, the model samples half as finely, as Leptonica advises.
    const int halving = double(pixGetWidth(binary)) * pixGetHeight(binary) > full_size_model_pixels ? 2 : 1;
    const int default_sampling = 30;
    const std::unique_ptr<L_Dewarpa, void (*)(L_Dewarpa*)> model(
        dewarpaCreate(1, default_sampling / halving, halving, 0, -1), [](L_Dewarpa* dewa) { dewarpaDestroy(&dewa); });
    const PixPtr modelled = halving == 2 ? halved(binary, 1, 1) : PixPtr(pixClone(binary));
    if (!model || !modelled)
        return nullptr;
    dewarpaUseBothArrays(model.get(), 1);
    L_Dewarp* page_model = dewarpCreate(modelled.get(), 0);
    if (!page_model)
        return nullptr;
    if (dewarpaInsertDewarp(model.get(), page_model) != 0) {
        dewarpDestroy(&page_model);
        return nullptr;
    }
    l_int32 built = 0;
    if (dewarpBuildPageModel(page_model, nullptr) != 0 || dewarpaModelStatus(model.get(), 0, &built, nullptr) != 0
        || !built)
        return nullptr;
    // On the page halved, a line's curvature is twice as much.
    const int least = least_curvature * halving;
    const bool curls = (page_model->mincurv > 0 && page_model->maxcurv >= least)
                       || (page_model->maxcurv < 0 && page_model->mincurv <= -least);
    if (!curls)
        return nullptr;
    Pix* flat = nullptr;
    if (dewarpaApplyDisparity(model.get(), 0, page, 255, 0, 0, &flat, nullptr) != 0)
        return nullptr;
    return opaque(PixPtr(flat));
}

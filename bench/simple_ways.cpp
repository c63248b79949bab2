#include "simple_ways.h"

#include <leptonica/allheaders.h>

namespace {

PixPtr as_it_is(Pix* page)
{
    return PixPtr(pixClone(page));
}

// Bilevel and palette pages as grey or colour, so that an enlargement or an
// inversion has levels between black and white to work with: pixScale
// replicates the pixels of a bilevel page and scales a palette's indices.
PixPtr grey_or_colour(Pix* page)
{
    return PixPtr(pixConvertTo8Or32(page, L_CLONE, 0));
}

// pixScale at 2 and 3 is linear interpolation without sharpening
// (pixScaleGrayLI on grey, pixScaleColorLI on colour): Leptonica's own choice
// for factors of 1.4 and more.
template <int factor>
PixPtr enlarged(Pix* page)
{
    const PixPtr levels = grey_or_colour(page);
    return PixPtr(levels ? pixScale(levels.get(), float(factor), float(factor)) : nullptr);
}

PixPtr with_margin(Pix* page)
{
    return PixPtr(pixAddBlackOrWhiteBorder(page, 10, 10, 10, 10, L_GET_WHITE_VAL));
}

PixPtr grey(Pix* page)
{
    return PixPtr(pixConvertTo8(page, 0));
}

// A window of 31 pixels (half-width 15) and k = 0.34, as the measurements of
// uneven phone photos used; the border mirrored so that the page keeps its
// size.
PixPtr sauvola(Pix* page)
{
    const PixPtr levels = grey(page);
    Pix* bilevel = nullptr;
    if (!levels || pixSauvolaBinarize(levels.get(), 15, 0.34f, 1, nullptr, nullptr, nullptr, &bilevel) != 0)
        return {};
    return PixPtr(bilevel);
}

// One tile the size of the page, and a score fraction of 0: Otsu's threshold
// of the whole page, not a tiled adaptation.
PixPtr otsu(Pix* page)
{
    const PixPtr levels = grey(page);
    Pix* bilevel = nullptr;
    if (!levels
        || pixOtsuAdaptiveThreshold(levels.get(), pixGetWidth(levels.get()), pixGetHeight(levels.get()), 0, 0, 0.0f,
                                    nullptr, &bilevel)
               != 0)
        return {};
    return PixPtr(bilevel);
}

PixPtr inverted(Pix* page)
{
    const PixPtr levels = grey_or_colour(page);
    return PixPtr(levels ? pixInvert(nullptr, levels.get()) : nullptr);
}

// Quarter turns clockwise.
template <int quarters>
PixPtr turned(Pix* page)
{
    return PixPtr(pixRotateOrth(page, quarters));
}

}  // namespace

const std::vector<SimpleWay>& simple_ways()
{
    using tesseract::PageSegMode;
    static const std::vector<SimpleWay> ways = {
        {"2x", PageSegMode::PSM_AUTO, enlarged<2>},
        {"3x", PageSegMode::PSM_AUTO, enlarged<3>},
        {"margin", PageSegMode::PSM_AUTO, with_margin},
        {"Sauvola", PageSegMode::PSM_AUTO, sauvola},
        {"Otsu", PageSegMode::PSM_AUTO, otsu},
        {"inverted", PageSegMode::PSM_AUTO, inverted},
        {"PSM 4", PageSegMode::PSM_SINGLE_COLUMN, as_it_is},
        {"PSM 6", PageSegMode::PSM_SINGLE_BLOCK, as_it_is},
        {"PSM 7", PageSegMode::PSM_SINGLE_LINE, as_it_is},
        {"PSM 11", PageSegMode::PSM_SPARSE_TEXT, as_it_is},
        {"turn 90", PageSegMode::PSM_AUTO, turned<1>},
        {"turn 180", PageSegMode::PSM_AUTO, turned<2>},
        {"turn 270", PageSegMode::PSM_AUTO, turned<3>},
        {"2x PSM 6", PageSegMode::PSM_SINGLE_BLOCK, enlarged<2>},
    };
    return ways;
}

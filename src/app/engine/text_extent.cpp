#include "app/engine/text_extent.h"

#include "app/engine/shape_boxes.h"
#include "app/image/pix_ptr.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <memory>

namespace {

struct NumaDeleter {
    void operator()(Numa* numbers) const noexcept { numaDestroy(&numbers); }
};

// Otsu's threshold is taken from a histogram of every fourth pixel of every
// fourth row: 256 greys need no more than the 17 million pixels that leaves
// of a 1200 dpi A3 page.
constexpr int histogram_sampling = 4;

// The page in black and white by Otsu's threshold over the whole page, as
// the engine thresholds it by default. A pixel is ink where any of its
// channels is dark, as where the engine thresholds each channel on its own;
// on a page of light text on dark, the dark ground counts as ink, which can
// only make the bound stricter.
PixPtr ink_of(Pix* page)
{
    const int depth = pixGetDepth(page);
    // With a palette, a 1 may stand for white.
    if (depth == 1 && !pixGetColormap(page))
        return PixPtr(pixClone(page));
    const PixPtr grey(depth == 32               ? pixConvertRGBToGrayMinMax(page, L_CHOOSE_MIN)
                      : depth == 8 && !pixGetColormap(page) ? pixClone(page)
                                                            : pixConvertTo8(page, 0));
    if (!grey)
        return nullptr;
    const std::unique_ptr<Numa, NumaDeleter> histogram(pixGetGrayHistogram(grey.get(), histogram_sampling));
    l_int32 split = 0;
    if (!histogram
        || numaSplitDistribution(histogram.get(), 0, &split, nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
        return nullptr;
    // Applied as Leptonica applies its own Otsu threshold: darker than the split is ink.
    return PixPtr(pixThresholdToBinary(grey.get(), split));
}

}  // namespace

std::optional<TextExtent> text_extent(Pix* page)
{
    const PixPtr binary = ink_of(page);
    if (!binary)
        return std::nullopt;
    const ShapeBoxes components = shape_boxes(binary.get());
    if (!components)
        return std::nullopt;
    TextExtent extent;
    const int height = pixGetHeight(page);
    for (int index = 0; index < boxaGetCount(components.get()); ++index) {
        l_int32 x = 0;
        l_int32 y = 0;
        l_int32 w = 0;
        l_int32 h = 0;
        boxaGetBoxGeometry(components.get(), index, &x, &y, &w, &h);
        extent.right = std::max(extent.right, x + w);
        extent.top = std::max(extent.top, height - y);
        extent.tallest = std::max(extent.tallest, h);
        extent.widest = std::max(extent.widest, w);
    }
    return extent;
}

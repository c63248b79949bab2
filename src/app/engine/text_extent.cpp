#include "app/engine/text_extent.h"

#include "app/image/pix_ptr.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <memory>

namespace {

struct BoxaDeleter {
    void operator()(Boxa* boxes) const noexcept { boxaDestroy(&boxes); }
};

}  // namespace

std::optional<TextExtent> text_extent(Pix* page)
{
    // Leptonica's own threshold for a grey or colour page: the engine's (Otsu's)
    // may set the line a little elsewhere, which moves an edge by a pixel or
    // two, and the bound keeps that much in hand.
    const PixPtr binary(pixGetDepth(page) == 1 ? pixClone(page) : pixConvertTo1(page, 128));
    if (!binary)
        return std::nullopt;
    const std::unique_ptr<Boxa, BoxaDeleter> components(pixConnCompBB(binary.get(), 8));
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

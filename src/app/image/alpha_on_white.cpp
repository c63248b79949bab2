#include "app/image/alpha_on_white.h"

#include <leptonica/allheaders.h>

void compose_on_white(Pix* page)
{
    if (pixGetDepth(page) != 32 || pixGetSpp(page) != 4)
        return;
    l_int32 opaque = 0;
    if (pixAlphaIsOpaque(page, &opaque) == 0 && opaque) {
        pixSetSpp(page, 3);
        return;
    }
    l_int32 width = 0;
    l_int32 height = 0;
    pixGetDimensions(page, &width, &height, nullptr);
    const l_int32 words_per_line = pixGetWpl(page);
    l_uint32* line = pixGetData(page);
    for (l_int32 row = 0; row < height; ++row, line += words_per_line) {
        for (l_int32 column = 0; column < width; ++column) {
            const l_uint32 pixel = line[column];
            const l_int32 alpha = l_int32((pixel >> L_ALPHA_SHIFT) & 0xff);
            // pixBlendWithGrayMask's arithmetic, types and truncation alike,
            // with white under the page.
            const l_float32 fraction = l_float32(alpha / 255.);
            const auto blended = [&](int shift) {
                const l_int32 value = l_int32((pixel >> shift) & 0xff);
                return alpha == 0 ? 255 : l_int32((1.0 - fraction) * 255 + fraction * value);
            };
            composeRGBPixel(blended(L_RED_SHIFT), blended(L_GREEN_SHIFT), blended(L_BLUE_SHIFT), &line[column]);
        }
    }
    pixSetSpp(page, 3);
}

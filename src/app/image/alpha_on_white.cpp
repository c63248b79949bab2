#include "app/image/alpha_on_white.h"

#include <leptonica/allheaders.h>

namespace {

// pixBlendWithGrayMask's arithmetic, types and truncation alike, with white
// under the page.
l_int32 on_white(l_int32 value, l_int32 alpha)
{
    const l_float32 fraction = l_float32(alpha / 255.);
    return alpha == 0 ? 255 : l_int32((1.0 - fraction) * 255 + fraction * value);
}

// A colour-mapped page is composed in its map, each colour once.
void compose_colour_map(PIXCMAP* colours)
{
    for (l_int32 index = 0; index < pixcmapGetCount(colours); ++index) {
        l_int32 red = 0;
        l_int32 green = 0;
        l_int32 blue = 0;
        l_int32 alpha = 255;
        pixcmapGetRGBA(colours, index, &red, &green, &blue, &alpha);
        if (alpha == 255)
            continue;
        pixcmapResetColor(colours, index, on_white(red, alpha), on_white(green, alpha), on_white(blue, alpha));
        pixcmapSetAlpha(colours, index, 255);
    }
}

}  // namespace

void compose_on_white(Pix* page)
{
    if (PIXCMAP* colours = pixGetColormap(page)) {
        compose_colour_map(colours);
        return;
    }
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
            const auto blended = [&](int shift) { return on_white(l_int32((pixel >> shift) & 0xff), alpha); };
            composeRGBPixel(blended(L_RED_SHIFT), blended(L_GREEN_SHIFT), blended(L_BLUE_SHIFT), &line[column]);
        }
    }
    pixSetSpp(page, 3);
}

#include "app/engine/recognition_memory.h"

#include "app/system/memory_available.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

bool recognition_memory_available(Pix* page)
{
    const std::size_t width = std::size_t(pixGetWidth(page));
    const std::size_t height = std::size_t(pixGetHeight(page));
    const std::size_t pixels = width * height;
    const int depth = pixGetDepth(page);
    const std::size_t copy = depth > 1 && depth < 8 ? pixels : std::size_t(pixGetWpl(page)) * 4 * height;
    const int resolution = pixGetYRes(page);
    const std::size_t scale = resolution >= 70 && resolution <= 2400 ? std::max(1, (resolution + 50) / 100) : 1;
    const std::size_t projection = ((width + scale - 1) / scale) * ((height + scale - 1) / scale);
    return memory_available(std::int64_t(copy + pixels / 8 + (depth > 1 ? 2 * pixels : 0) + 6 * projection));
}

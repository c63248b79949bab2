#include "app/engine/second_look/memory_allowance.h"

namespace {

constexpr double megabyte = 1024.0 * 1024.0;

double bytes_per_pixel(int depth)
{
    return depth / 8.0;
}

// What the engine holds as it reads an image, a pixel, besides the image
// itself: its own copy of it, a grey copy and the thresholded page, the
// shapes and the layout analysis's maps. Measured by VmHWM around each whole
// reading of a copy of the real scans and photos of the benchmark (malloc_trim
// before it): 1 bit, 3.2 to 4.0 bytes (8.6 for a photo's local threshold, all
// specks); grey, 3.4 to 5.5 (10 to 14 on three noisy photos); colour, 9.7 to
// 10.1. The first readings of colour pages held 13 to 24 bytes a pixel with
// the page.
double engine_bytes_per_pixel(int depth)
{
    if (depth == 1)
        return 3.5;
    return depth == 32 ? 10 : 5;
}

// A copy of the page, as the benchmark's bound allows it.
constexpr double copy_bytes_per_pixel = 4;
// What the estimates above miss, within the 16 MB that the benchmark allows
// besides the copy, of which the recognition process, forked from the window,
// carries a few (2 MB over the tool's peak at the first reading of a
// 2.3-megapixel photo).
constexpr double spare_bytes = 8 * megabyte;
// Orientation detection's engine with its trained data (osd): 36 MB once
// loaded, 42 MB at the peak of its loading, which holds the file of 10 MB
// besides. Beside the first reading's letting go, it fits a colour page of
// 2.5 megapixels or more.
constexpr double orientation_engine_bytes = 42 * megabyte;

}  // namespace

MemoryAllowance::MemoryAllowance(double pixels, int depth)
    : bytes_(pixels * (engine_bytes_per_pixel(depth) + copy_bytes_per_pixel) + spare_bytes)
{
}

bool MemoryAllowance::allows_reading(double pixels, int depth, bool copy) const
{
    return pixels * (engine_bytes_per_pixel(depth) + (copy ? bytes_per_pixel(depth) : 0)) <= bytes_;
}

bool MemoryAllowance::allows_orientation_detection() const
{
    return orientation_engine_bytes <= bytes_;
}

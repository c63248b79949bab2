#pragma once

#include <cstddef>

// Notes every image buffer that Leptonica cannot get while it lives. Leptonica
// hands back a null image when its memory runs out, and the engine seldom
// checks: tesseract 5.3.0's layout analysis (TextlineProjection::
// ConstructProjection) takes a missing projection for a page without text
// lines, so a 100-megapixel page read under a 1.3 GB address-space limit came
// back as an empty text, with every status telling of success.
//
// One watch at a time, on the thread that drives the engine; Leptonica's own
// allocator (malloc and free) is back when it ends.
class PixelAllocationWatch {
public:
    PixelAllocationWatch();
    ~PixelAllocationWatch();
    PixelAllocationWatch(const PixelAllocationWatch&) = delete;
    PixelAllocationWatch& operator=(const PixelAllocationWatch&) = delete;

    bool any_failed() const { return failures_ > 0; }

private:
    static void* allocate(std::size_t bytes);

    int failures_ = 0;
};

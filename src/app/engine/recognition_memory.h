#pragma once

struct Pix;

// Whether the largest images that the engine makes of `page`, and holds at
// once, fit in memory now: its own copy of the page, the black-and-white page,
// for a page of grey or colour a grey copy and a map of thresholds, and the
// layout analysis's text-line projection with its blurred copy and the blur's
// 32-bit sums (TextlineProjection::ConstructProjection). Tesseract 5.3.0 checks
// none of them, and the program crashed where one was missing: in
// OtsuThreshold under a 900 MB address-space limit on 100 megapixels, in
// TextlineProjection::IncrementRectangle8Bit under 1.1 GB.
//
// The projection has one pixel for every hundredth of the page's resolution
// in dots per inch. A resolution that the page declares (70 to 2400) is taken
// as it is, or raised by the engine's estimate from the size of the text;
// without one, the estimate may not be made, and one pixel a pixel is what the
// engine may need.
bool recognition_memory_available(Pix* page);

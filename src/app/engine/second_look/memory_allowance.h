#pragma once

// What a second look may hold at once besides the engine with its languages
// and the page itself, so that a page costs no more memory than the engine's
// own tool takes for it and one working copy of the page: what the engine
// held as it read the page the first time, which it has let go of before the
// look reads again, a copy of the page at 32 bits a pixel, and a few MB.
// Counted from the sides and depths of the page and of what the look would
// make, never from what the process holds, so that what the look tries, and
// the text it gives, are the page's own, however the heap lies. A way that
// would pass it is not taken: a reading of a copy too large (an enlargement
// of a large page, whose reading grows with its pixels), orientation
// detection beside a small page.
//
// The vertical model is loaded whatever the allowance: no other way reads a
// page of columns.
class MemoryAllowance {
public:
    // For a look at a page of `pixels` at `depth` bits a pixel.
    MemoryAllowance(double pixels, int depth);

    // Whether the engine may read an image of `pixels` at `depth` bits: a
    // `copy` made for the reading, whose own bytes count too, or one that
    // the look holds anyway (the page, its flattened copy).
    bool allows_reading(double pixels, int depth, bool copy) const;
    // Whether orientation detection's engine may be loaded for the look.
    bool allows_orientation_detection() const;

private:
    double bytes_;
};

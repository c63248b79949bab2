#include "app/engine/second_look/ink_coverage.h"

#include "app/engine/second_look/ink_shapes.h"
#include "app/engine/second_look/reading.h"
#include "app/image/pix_ptr.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <vector>

namespace {

// Legible pages have 93 to 100 % of their ink in the boxes of their words,
// or, where photos, bars, a banner, a border or a desk take the rest (5 to
// 51 % of all ink in words), 99.9 to 100 % of the ink that looks like text.
// Pages whose lines the engine misses have 22 to 58 % (vertical columns read
// as rows, grainy text), and can read confidently from the few words found.
constexpr double least_ink_in_words = 0.5;

l_int32 black_pixels(Pix* pix)
{
    l_int32 count = 0;
    pixCountPixels(pix, &count, nullptr);
    return count;
}

// The ink of `outside` in shapes of letters of words `height` high: no dots
// and specks, no rules, frames, bars, photos or borders, which are wider or
// taller, or thinner.
l_int32 text_like_pixels(Pix* outside, int height)
{
    const ShapeBoxes shapes = shape_boxes(outside);
    const PixPtr letters(pixCreate(pixGetWidth(outside), pixGetHeight(outside), 1));
    if (!shapes || !letters)
        return 0;
    for (int i = 0; i < boxaGetCount(shapes.get()); ++i) {
        l_int32 x = 0, y = 0, width = 0, shape_height = 0;
        boxaGetBoxGeometry(shapes.get(), i, &x, &y, &width, &shape_height);
        if (shape_height >= std::max(2, height / 4) && shape_height <= 2 * height && width <= 3 * height)
            pixRasterop(letters.get(), x, y, width, shape_height, PIX_SET, nullptr, 0, 0);
    }
    pixAnd(letters.get(), letters.get(), outside);
    return black_pixels(letters.get());
}

}  // namespace

InkCoverage ink_coverage(const Reading& reading, Pix* binary)
{
    InkCoverage coverage;
    if (!binary)
        return coverage;
    const l_int32 black = black_pixels(binary);
    coverage.any = black > 0;
    if (!coverage.any)
        return coverage;
    if (reading.words.empty()) {
        coverage.covered = false;
        return coverage;
    }
    const PixPtr words(pixCreate(pixGetWidth(binary), pixGetHeight(binary), 1));
    if (!words)
        return coverage;
    std::vector<int> heights;
    for (const Reading::Word& word : reading.words) {
        const Reading::Box& box = word.box;
        pixRasterop(words.get(), box.left, box.top, box.width(), box.height(), PIX_SET, nullptr, 0, 0);
        heights.push_back(box.height());
    }
    const PixPtr inside(pixAnd(nullptr, words.get(), binary));
    const l_int32 in_words = inside ? black_pixels(inside.get()) : 0;
    if (in_words >= least_ink_in_words * black)
        return coverage;
    // Much of the ink lies elsewhere: in pictures, frames and borders, which
    // are no text, or in lines that the engine missed.
    const PixPtr outside(pixSubtract(nullptr, binary, words.get()));
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    const l_int32 text_outside = outside ? text_like_pixels(outside.get(), heights[heights.size() / 2]) : 0;
    coverage.covered = in_words >= least_ink_in_words * (in_words + text_outside);
    return coverage;
}

#include "app/engine/second_look/text_lines.h"

#include "app/engine/second_look/ink_shapes.h"
#include "app/engine/second_look/page_copies.h"
#include "app/image/pix_ptr.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <vector>

namespace {

// Searched over 47 degrees either way, so that a page at 45 degrees has its
// best score inside the range (Leptonica trusts no maximum at its edge), in
// steps of a degree refined down to a twentieth.
constexpr float search_range = 47;
constexpr float sweep_step = 1;
constexpr float finest_step = 0.05f;
// Text is first told by its shapes: letters and words of one size, within
// 0.6 to 1.6 times their median height, no specks, none larger than 64
// pixels. Pages of drawn text in eleven scripts, turned, skewed, shaded,
// small or grainy, had 35 to 1290 of them; 72 photos of clouds, earth and
// grey noise of 1.6, 6 and 24 megapixels had 0 to 11. Text cut to a word or
// two has fewer, and is told otherwise (second_look.cpp).
constexpr int least_even_shapes = 16;
constexpr int largest_shape = 64;
// Nor are they smaller than 4 pixels: text of 6 and 7 pixels (DejaVu Sans),
// the smallest that enlargement may mend, has a median of 4 and 5; grey noise
// as the engine thresholds it 3, and its lines cost a search on the page at
// full size, half as long as the engine's own reading of it.
constexpr int least_letter_height = 4;
// Then by its lines. Leptonica's confidence is the best score over the
// worst: those pages scored 1.9 (Chinese set solid in columns) to 21 in their
// better direction; the photos 0 to 4, where one horizon or the edge of a
// cloud is a line to the search, which is why the shapes come first.
constexpr float least_confidence = 1.5f;

struct Search {
    float angle = 0, confidence = 0, score = 0;
};

Search skew_search(Pix* binary)
{
    Search search;
    if (pixFindSkewSweepAndSearchScore(binary, &search.angle, &search.confidence, &search.score, 1, 1, 0,
                                       search_range, sweep_step, finest_step)
        != 0)
        return {};
    return search;
}

// The page halved `halvings` times, every stroke kept (a cell is black when
// any of its pixels is).
PixPtr halved_keeping_strokes(Pix* binary, int halvings)
{
    const int any = 1;
    return halved(binary, halvings, any);
}

// The shapes are counted on the page halved to at most 1250 pixels along
// its longer side, where letters stay apart and a photo's shapes are few.
int halvings_for_shapes(int longer)
{
    int halvings = 0;
    while (halvings < 3 && (longer >> halvings) > 1250)
        ++halvings;
    return halvings;
}

// The lines are searched on the page reduced until its letters are some 5
// pixels high: they run together into lines, which still lie apart. At full
// size, the horizontal strokes of Chinese set in columns score as lines
// across; reduced further, four lines of Thaana were too few to score.
constexpr int searched_letter_height = 5;

struct EvenShapes {
    int count = 0;
    int median_height = 0;
};

EvenShapes even_shapes(Pix* reduced)
{
    const ShapeBoxes blobs = shape_boxes(reduced);
    if (!blobs)
        return {};
    std::vector<int> heights;
    for (int i = 0; i < boxaGetCount(blobs.get()); ++i) {
        l_int32 x = 0, y = 0, width = 0, height = 0;
        boxaGetBoxGeometry(blobs.get(), i, &x, &y, &width, &height);
        const bool speck = width <= 2 && height <= 2;
        if (!speck && height <= largest_shape && width <= 30 * height)
            heights.push_back(height);
    }
    if (heights.empty())
        return {};
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    const int median = heights[heights.size() / 2];
    const auto even = std::count_if(heights.begin(), heights.end(), [&](int height) {
        return 10 * height >= 6 * median && 10 * height <= 16 * median;
    });
    return {int(even), median};
}

}  // namespace

TextLines text_lines(Pix* binary)
{
    if (!binary)
        return {};
    const int longer = std::max(pixGetWidth(binary), pixGetHeight(binary));
    const int shape_halvings = halvings_for_shapes(longer);
    const PixPtr shapes = halved_keeping_strokes(binary, shape_halvings);
    const EvenShapes even = shapes ? even_shapes(shapes.get()) : EvenShapes{};
    TextLines lines;
    lines.letter_height = even.median_height << shape_halvings;
    if (even.count < least_even_shapes || lines.letter_height < least_letter_height)
        return lines;
    int search_halvings = 0;
    while (search_halvings < 3 && (even.median_height >> (search_halvings + 1)) >= searched_letter_height)
        ++search_halvings;
    const PixPtr reduced = halved_keeping_strokes(shapes.get(), search_halvings);
    const PixPtr quarter(reduced ? pixRotateOrth(reduced.get(), 1) : nullptr);
    if (!quarter)
        return lines;
    const Search across = skew_search(reduced.get());
    const Search down = skew_search(quarter.get());
    // The direction whose lines score highest: the confidences of lines set
    // solid in columns are close either way, and higher across.
    const Search& best = down.score > across.score ? down : across;
    lines.found = std::max(across.confidence, down.confidence) >= least_confidence;
    lines.run_down = &best == &down;
    lines.angle = best.confidence > 0 ? best.angle : 0;
    return lines;
}

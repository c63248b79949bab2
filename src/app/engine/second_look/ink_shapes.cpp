#include "app/engine/second_look/ink_shapes.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int least_letter_height = 3;
constexpr int speck_side = 3;
constexpr int near_edge_share = 3;

}  // namespace

InkShapes ink_shapes(Pix* binary)
{
    InkShapes shapes;
    if (!binary)
        return shapes;
    shapes.boxes = shape_boxes(binary);
    Boxa* const blobs = shapes.boxes.get();
    if (!blobs)
        return shapes;
    const int page_width = pixGetWidth(binary);
    const int page_height = pixGetHeight(binary);
    std::vector<int> heights;
    std::vector<int> letters;  // their indices in the boxes
    for (int i = 0; i < boxaGetCount(blobs); ++i) {
        l_int32 x = 0, y = 0, width = 0, height = 0;
        boxaGetBoxGeometry(blobs, i, &x, &y, &width, &height);
        if (width <= speck_side && height <= speck_side) {
            ++shapes.specks;
            continue;
        }
        // A letter, or a few run together; not a rule, a frame or a picture.
        if (height < least_letter_height || width > 4 * height || height > 8 * width)
            continue;
        heights.push_back(height);
        letters.push_back(i);
    }
    shapes.letters = int(heights.size());
    if (heights.empty())
        return shapes;
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    shapes.letter_height = heights[heights.size() / 2];
    // Closer to an edge than a third of their height: the engine read crops
    // of three digits 27 pixels high with 6 to 8 pixels of white round them
    // as "824" for 324 and "483" for 433, and as nothing for 12, sure of each;
    // with a margin of 30 pixels it read them right.
    const int near = shapes.letter_height / near_edge_share;
    bool touches[4] = {false, false, false, false};
    for (const int i : letters) {
        l_int32 x = 0, y = 0, width = 0, height = 0;
        boxaGetBoxGeometry(blobs, i, &x, &y, &width, &height);
        touches[0] = touches[0] || x <= near;
        touches[1] = touches[1] || y <= near;
        touches[2] = touches[2] || x + width >= page_width - near;
        touches[3] = touches[3] || y + height >= page_height - near;
    }
    shapes.cut = std::count(std::begin(touches), std::end(touches), true) >= 3;
    return shapes;
}

#include "app/engine/second_look/sample_band.h"

#include "app/engine/second_look/ink_shapes.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <vector>

namespace {

// Two lines of text or so, as long as a column's: enough words for their
// confidence to tell a right reading from garbage, and a small share of a
// full page's text; down a page, four columns of Chinese or Japanese, whose
// letters are as wide as high. A band of more than half the page is the page.
constexpr int band_letter_heights = 4;
constexpr int down_band_letter_heights = 6;
constexpr int least_letter_heights = 3;
constexpr int band_length_letter_heights = 40;
constexpr double most_page_share = 1.0 / 2;

// The start of the window of `length` over `count` that holds the most.
int densest_window(const std::vector<int>& count, int length)
{
    int best_start = 0, best = -1, inside = 0;
    const int extent = int(count.size());
    for (int at = 0; at < extent; ++at) {
        inside += count[std::size_t(at)];
        if (at >= length)
            inside -= count[std::size_t(at - length)];
        if (at + 1 >= std::min(length, extent) && inside > best) {
            best = inside;
            best_start = std::max(0, at + 1 - length);
        }
    }
    return best_start;
}

// `edge` moved to the row (or column) of `binary` with the least ink within
// `reach` of it, so that the band cuts between lines rather than through them.
int between_lines(Pix* binary, bool across, int edge, int reach, int from, int to)
{
    const int extent = across ? pixGetHeight(binary) : pixGetWidth(binary);
    const int low = std::max(0, edge - reach), high = std::min(extent - 1, edge + reach);
    if (low >= high)
        return edge;
    BOX* region = across ? boxCreate(from, low, to - from, high - low + 1) : boxCreate(low, from, high - low + 1, to - from);
    Pix* part = pixClipRectangle(binary, region, nullptr);
    boxDestroy(&region);
    if (!part)
        return edge;
    NUMA* ink = across ? pixCountPixelsByRow(part, nullptr) : pixCountPixelsByColumn(part);
    pixDestroy(&part);
    if (!ink)
        return edge;
    int best = edge;
    float least = -1;
    for (int i = 0; i < numaGetCount(ink); ++i) {
        float value = 0;
        numaGetFValue(ink, i, &value);
        // The nearest of equally empty rows.
        if (least < 0 || value < least || (value == least && std::abs(low + i - edge) < std::abs(best - edge))) {
            least = value;
            best = low + i;
        }
    }
    numaDestroy(&ink);
    return best;
}

}  // namespace

Reading::Box sample_band(Pix* binary, const InkShapes& shapes, int letter_height, bool across)
{
    const int width = pixGetWidth(binary), height = pixGetHeight(binary);
    const Reading::Box page{0, 0, width, height};
    const int extent = across ? height : width;
    // On a small page, a line or two.
    const int thickness = std::max(std::min((across ? band_letter_heights : down_band_letter_heights) * letter_height,
                                            std::max(least_letter_heights * letter_height, extent / 6)),
                                   24);
    if (letter_height <= 0)
        return {};
    if (2 * thickness >= extent)
        return page;
    Boxa* const boxes = shapes.boxes.get();
    if (!boxes)
        return page;
    struct Letter {
        int at, from, to;  // its middle across the band, and where it begins and ends along it
    };
    const int along = across ? width : height;
    std::vector<Letter> letters;
    std::vector<int> count(std::size_t(extent), 0);
    for (int i = 0; i < boxaGetCount(boxes); ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h);
        const int longer = std::max(w, h), shorter = std::min(w, h);
        if (longer > 3 * letter_height || 4 * shorter < letter_height)
            continue;
        const Letter letter = across ? Letter{y + h / 2, x, x + w} : Letter{x + w / 2, y, y + h};
        letters.push_back(letter);
        ++count[std::size_t(letter.at)];
    }
    if (letters.empty())
        return {};
    const int start = densest_window(count, thickness);
    // Along the band: the column's length that holds the most of its letters.
    std::vector<int> along_count(std::size_t(along), 0);
    for (const Letter& letter : letters)
        if (letter.at >= start && letter.at < start + thickness)
            ++along_count[std::size_t(std::clamp((letter.from + letter.to) / 2, 0, along - 1))];
    const int length = std::min(along, band_length_letter_heights * letter_height);
    const int along_start = densest_window(along_count, length);
    int from = along, to = 0;
    for (const Letter& letter : letters) {
        const int middle = (letter.from + letter.to) / 2;
        if (letter.at >= start && letter.at < start + thickness && middle >= along_start
            && middle < along_start + length) {
            from = std::min(from, letter.from);
            to = std::max(to, letter.to);
        }
    }
    if (from >= to)
        return {};
    from = std::max(0, from - letter_height);
    to = std::min(along, to + letter_height);
    const int reach = thickness / 4;
    const int top = between_lines(binary, across, start, reach, from, to);
    const int bottom = between_lines(binary, across, start + thickness, reach, from, to);
    const Reading::Box band = across ? Reading::Box{from, top, to, bottom} : Reading::Box{top, from, bottom, to};
    if (double(band.width()) * band.height() > most_page_share * double(width) * height)
        return page;
    return band;
}

bool whole_page(Pix* binary, const Reading::Box& band)
{
    return band.left <= 0 && band.top <= 0 && band.right >= pixGetWidth(binary) && band.bottom >= pixGetHeight(binary);
}

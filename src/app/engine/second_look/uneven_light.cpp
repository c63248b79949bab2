#include "app/engine/second_look/uneven_light.h"

#include "app/engine/second_look/page_copies.h"
#include "app/image/pix_ptr.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <vector>

namespace {

// The paper is followed cell by cell, each cell a square of 2 to 16 pixels,
// about a 128th of the page's longer side: larger than the strokes of text,
// so that its brightest pixel is the paper's light.
constexpr int cells_along_longer_side = 128;
constexpr int most_halvings = 4;
// From one cell to the next, light falling off across a page changes the
// paper's brightness by 1 to 4 levels (drawn pages in light falling to a
// quarter), the grain of a phone photo's JPEG by up to 28; the edge of a dark
// photo, a banner, a black border or the desk around a photographed page
// drops it by 46 (a photo's lamp beside the paper) to 255.
constexpr int smooth_step = 32;
// The paper cells that the threshold made black throughout: 38 to 39 % of the
// paper of pages in light falling to a quarter, none on pages in even light
// with dark photos, banners, borders or a desk around them.
constexpr double least_paper_lost = 0.05;
// Each cell's light is the brightest of 4 x 4 pixels sampled across it.
constexpr int samples_across_cell = 4;

// `page` in grey, one pixel in `sampling` each way: the green of a colour
// page, which tells the paper's light as well as its luminance does.
PixPtr sampled_grey(Pix* page, int sampling)
{
    if (pixGetDepth(page) == 32)
        return PixPtr(pixScaleRGBToGrayFast(page, sampling, COLOR_GREEN));
    const PixPtr grey = grey_copy(page);
    if (!grey || sampling == 1)
        return PixPtr(grey ? pixClone(grey.get()) : nullptr);
    return PixPtr(pixScaleByIntSampling(grey.get(), sampling));
}

int halvings_for(Pix* page)
{
    const int longer = std::max(pixGetWidth(page), pixGetHeight(page));
    int halvings = 1;
    while (halvings < most_halvings && (longer >> halvings) > cells_along_longer_side)
        ++halvings;
    return halvings;
}

// `binary` reduced by 2 to the `halvings`: black where each cell was black
// throughout.
PixPtr wholly_black_cells(Pix* binary, int halvings)
{
    const int all_four = 4;
    return halved(binary, halvings, all_four);
}

}  // namespace

bool light_is_uneven(Pix* page, Pix* binary)
{
    if (!page || !binary || pixGetDepth(page) == 1)
        return false;
    const int halvings = halvings_for(page);
    const PixPtr black(wholly_black_cells(binary, halvings));
    l_int32 black_cells = 0;
    // No cell black throughout: no paper can have been lost, and the page's
    // light costs nothing to judge.
    if (!black || pixCountPixels(black.get(), &black_cells, nullptr) != 0 || black_cells == 0)
        return false;
    const int cell = 1 << halvings;
    const int sampling = std::max(1, cell / samples_across_cell);
    const PixPtr grey = sampled_grey(page, sampling);
    const PixPtr light(grey ? pixScaleGrayMinMax(grey.get(), cell / sampling, cell / sampling, L_CHOOSE_MAX) : nullptr);
    if (!light)
        return false;
    const int width = std::min(pixGetWidth(light.get()), pixGetWidth(black.get()));
    const int height = std::min(pixGetHeight(light.get()), pixGetHeight(black.get()));
    if (width == 0 || height == 0)
        return false;

    // The paper: the brightest cells, and every cell reached from them by
    // steps of smoothly changing light.
    std::vector<int> levels(std::size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const l_uint32* line = pixGetData(light.get()) + std::size_t(y) * pixGetWpl(light.get());
        for (int x = 0; x < width; ++x)
            levels[std::size_t(y) * width + x] = GET_DATA_BYTE(line, x);
    }
    const auto level = [&](int x, int y) { return levels[std::size_t(y) * width + x]; };
    const int brightest = *std::max_element(levels.begin(), levels.end());
    std::vector<char> paper(std::size_t(width) * height, 0);
    std::vector<int> next;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (level(x, y) >= brightest - smooth_step / 4) {
                paper[std::size_t(y) * width + x] = 1;
                next.push_back(y * width + x);
            }
    while (!next.empty()) {
        const int at = next.back();
        next.pop_back();
        const int x = at % width, y = at / width;
        const int here = level(x, y);
        const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& [nx, ny] : neighbours) {
            if (nx < 0 || ny < 0 || nx >= width || ny >= height || paper[std::size_t(ny) * width + nx])
                continue;
            if (std::abs(level(nx, ny) - here) <= smooth_step) {
                paper[std::size_t(ny) * width + nx] = 1;
                next.push_back(ny * width + nx);
            }
        }
    }
    long paper_cells = 0, lost = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!paper[std::size_t(y) * width + x])
                continue;
            ++paper_cells;
            l_uint32 turned_black = 0;
            pixGetPixel(black.get(), x, y, &turned_black);
            lost += turned_black != 0;
        }
    return lost >= least_paper_lost * paper_cells;
}

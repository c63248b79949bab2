#include "app/engine/second_look/page_placement.h"

#include "app/engine/second_look/ink_shapes.h"
#include "app/engine/second_look/mended_pages.h"
#include "app/engine/second_look/page_copies.h"
#include "app/engine/second_look/text_lines.h"
#include "app/image/pix_ptr.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <cmath>

namespace {

// The engine follows lines at an angle of a degree or less itself.
constexpr float least_level_angle = 1.0f;
// Orientation detection's confidence is its best orientation's score over the
// next. Asked of 432 pages drawn in 18 scripts at 20, 32 and 48 pixels, two
// and six lines, in all four turns, and levelled as here: of its answers that
// agree with the lines' direction, 227 were right, at 0.04 to 40, and 71
// wrong, at 0 to 5.1 (Thaana read as Bengali, Korean as Hebrew, Sinhala and
// Tamil as Kannada); none was wrong above 5.1, and 90 right ones were.
constexpr float least_orientation_confidence = 6.0f;
// Orientation detection needs letters of some 20 pixels; larger ones are
// reduced for it by halves, which costs it less.
constexpr int orientation_letter_height = 20;

// The clockwise quarter turns that make `binary` upright, as orientation
// detection reports them with confidence; -1 when it cannot tell.
int upright_quarters(tesseract::TessBaseAPI& orientation, Pix* binary, int letter_height)
{
    int halvings = 0;
    while (halvings < 2 && (letter_height >> (halvings + 1)) >= orientation_letter_height)
        ++halvings;
    const int two_of_four = 2;
    const PixPtr reduced = halved(binary, halvings, two_of_four);
    if (!reduced)
        return -1;
    orientation.SetImage(reduced.get());
    int degrees = 0;
    float confidence = 0;
    const bool detected = orientation.DetectOrientationScript(&degrees, &confidence, nullptr, nullptr);
    orientation.Clear();
    if (!detected || confidence < least_orientation_confidence)
        return -1;
    // Its degrees are the page's own turn, counter-clockwise.
    return (4 - degrees / 90 % 4) % 4;
}

}  // namespace

Placement page_placement(Pix* binary, const TextLines& lines, const InkShapes& shapes,
                         tesseract::TessBaseAPI* orientation)
{
    Placement placement;
    placement.quarters = lines.run_down ? 1 : 0;
    placement.angle = std::abs(lines.angle) >= least_level_angle ? lines.angle : 0;
    if (!orientation || shapes.judgeable < orientation_least_blobs)
        return placement;
    const PixPtr levelled = turned_and_levelled(binary, placement.quarters, placement.angle);
    const int quarters = levelled ? upright_quarters(*orientation, levelled.get(), shapes.letter_height) : -1;
    // Upright letters in lines that run down are vertical columns; a quarter
    // turn for lines that run across is a page that orientation detection
    // misjudged (it answers so for upright Thaana, and for small pages
    // upside down).
    if (quarters < 0 || (quarters % 2 == 1 && !lines.run_down))
        return placement;
    placement.judged = true;
    placement.vertical = quarters % 2 == 1;
    placement.quarters = (placement.quarters + quarters) % 4;
    return placement;
}

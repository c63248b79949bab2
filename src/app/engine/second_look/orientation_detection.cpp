#include "app/engine/second_look/orientation_detection.h"

#include "app/engine/second_look/page_copies.h"
#include "app/image/pix_ptr.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

namespace {

// Orientation detection's confidence is its best orientation's score over the
// next. Asked of 432 pages drawn in 18 scripts at 20, 32 and 48 pixels, two
// and six lines, in all four turns: of its answers that agreed with the
// lines' direction, 227 were right, at 0.04 to 40, and 71 wrong, at 0 to 5.1
// (Thaana read as Bengali, Korean as Hebrew, Sinhala and Tamil as Kannada);
// none was wrong above 5.1, and 90 right ones were.
constexpr float least_orientation_confidence = 6.0f;
// Orientation detection needs letters of some 20 pixels; larger ones are
// reduced for it by halves, which costs it less.
constexpr int orientation_letter_height = 20;

}  // namespace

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

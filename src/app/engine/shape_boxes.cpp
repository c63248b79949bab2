/*
 * Pairs Leptonica's box array with boxaDestroy, which unique_ptr skips on null.
 */
#include "app/engine/shape_boxes.h"

#include <leptonica/allheaders.h>

ShapeBoxes shape_boxes(Pix* binary)
{
    return ShapeBoxes(pixConnCompBB(binary, 8), [](Boxa* boxes) { boxaDestroy(&boxes); });
}

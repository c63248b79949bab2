#pragma once

#include "app/image/pix_ptr.h"

// The copies of a page that the second look measures and reads.

// `page` in grey at 8 bits, or itself where it is already; null where it
// cannot be had.
PixPtr grey_copy(Pix* page);

// The 1-bit `binary` halved `halvings` times (0 to 4), each pixel of the
// copy black where at least `rank` of the 4 it stands for are (1: any stroke
// kept; 4: black throughout).
PixPtr halved(Pix* binary, int halvings, int rank);

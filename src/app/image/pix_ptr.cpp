#include "app/image/pix_ptr.h"

#include <leptonica/allheaders.h>

void PixDeleter::operator()(Pix* pix) const noexcept
{
    pixDestroy(&pix);
}

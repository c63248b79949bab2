/*
 * Where nothing needs converting, both return a clone that shares the input's pixels, so writing
 * to it would change the input.
 */
#include "app/engine/second_look/page_copies.h"

#include <leptonica/allheaders.h>

PixPtr grey_copy(Pix* page)
{
    return PixPtr(pixGetDepth(page) == 8 && !pixGetColormap(page) ? pixClone(page) : pixConvertTo8(page, 0));
}

PixPtr halved(Pix* binary, int halvings, int rank)
{
    if (halvings == 0)
        return PixPtr(pixClone(binary));
    // A rank of 0 ends the cascade: two halvings pass rank, rank, 0, 0.
    return PixPtr(pixReduceRankBinaryCascade(binary, rank, halvings > 1 ? rank : 0, halvings > 2 ? rank : 0,
                                             halvings > 3 ? rank : 0));
}

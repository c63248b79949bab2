#pragma once

struct Pix;

// The engine reads a page by its colours alone, and under the transparent
// parts of a page the colours are whatever the editor left there: a text
// layer exported black everywhere, its ink in the alpha channel, reads as a
// black page (CER 0.94 for such a lossless WebP). Leptonica keeps the alpha
// channel of PNG, WebP and TIFF pages (and the HEIF reader gives one), and
// tesseract 5.3.0 composes onto white only what Leptonica read from a PNG.

// Composes `page` onto white, as it shows on paper, where it has an alpha
// channel (32 bits a pixel in 4 samples), and leaves it with 3 samples; a
// colour-mapped page, whatever its depth, where its colour map gives a colour
// an alpha (as a GIF's transparent colour is marked), in its map. The
// pixels are those of Leptonica's pixRemoveAlpha, which the engine applies to
// PNG pages, to the byte; they are made in place, where pixRemoveAlpha holds
// three more copies of the page (a white page, the alpha plane, the result).
// A page without alpha is left alone, and one whose alpha is opaque
// everywhere only loses the channel.
void compose_on_white(Pix* page);

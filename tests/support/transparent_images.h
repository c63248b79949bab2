#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <vector>

// Images with an alpha channel as editors and browsers export them.

struct EncodedImage {
    QString format;  // as a table's row names it
    QByteArray bytes;
};

// `image`, with its alpha channel, in every format whose alpha Leptonica or
// the HEIF reader keeps: PNG at 8 and 16 bits, lossless WebP, TIFF, and
// lossless HEIC and AVIF.
std::vector<EncodedImage> in_formats_with_alpha(const QImage& image);

// `image`, whose pixels are either opaque or wholly transparent in at most 255
// colours, in the colour-mapped formats that mark one colour of their palette
// as transparent, GIF (its graphic control) and PNG (tRNS), and as a TIFF of
// palette indices, each with its alpha beside it. The transparent
// colour is that of the image's transparent pixels, so that it may be the
// ink's, as editors leave it.
std::vector<EncodedImage> in_palette_formats_with_transparency(const QImage& image);

// `image`, of at most 256 colours each with an alpha of its own, as a
// colour-mapped PNG: the palette's alpha in its tRNS chunk.
QByteArray colour_mapped_png(const QImage& image);

// `image` as an editor exports it for a palette: every pixel at least half
// opaque made opaque, its colour composed on white (the "matte"), and every
// other made wholly transparent, its colour kept.
QImage with_matted_edges(const QImage& image);

// `paper` (dark on white) as an editor exports a text layer: black
// everywhere, the ink in the alpha channel, transparent where `paper` is white.
QImage as_text_layer(const QImage& paper);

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

// `paper` (dark on white) as an editor exports a text layer: black
// everywhere, the ink in the alpha channel, transparent where `paper` is white.
QImage as_text_layer(const QImage& paper);

#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// A small image, or a broken one, for the fuzzer to start from.
struct SeedImage {
    QString name;      // its file name in the corpus
    QByteArray bytes;
    int pages;         // the pages it decodes to; 0 when it must be refused
    QString reason = {};  // for some refused ones, a fragment of the report
};

// A GIF with a 1 x 1 screen around `frames` frames that each declare `width` x
// `height` pixels, with next to no data.
QByteArray gif_declaring(int width, int height, int frames = 1);

// An 8-bit BMP of 4 x 2 pixels in two colours, its rows run-length encoded as
// BMP's RLE8 has them, with `compression` in its header (1 for RLE8).
QByteArray run_length_bmp(quint32 compression);

// Drawn afresh each time (Qt painting, Qt's and Leptonica's encoders) rather than
// kept as binaries: every format Leptonica reads in the encodings it meets most,
// HEIC and AVIF as phones and browsers write them (libheif's encoders), and
// each of them cut short, plus the hostile headers a folder can hold.
// Needs a QGuiApplication.
std::vector<SeedImage> seed_images();

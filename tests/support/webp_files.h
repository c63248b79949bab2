#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QSize>

#include <vector>

// WebP files as cameras, phones, editors and browsers write them, made with
// libwebp's own encoder and container writer.

// `image` as a still WebP, lossless (with its alpha) or lossy.
QByteArray webp_of(const QImage& image, bool lossless = true);
// `webp` with an EXIF chunk holding `exif`.
QByteArray with_webp_exif(const QByteArray& webp, const QByteArray& exif);
// `webp` with a chunk `fourcc` ("ICCP", "EXIF", "XMP ") holding `data`, where
// libwebp's container writer puts it (an ICC profile before the image, EXIF
// and XMP after it).
QByteArray with_webp_chunk(const QByteArray& webp, const char* fourcc, const QByteArray& data);
// `webp` with the size of its first chunk called `fourcc` changed to `size`.
QByteArray with_webp_chunk_size(QByteArray webp, const char* fourcc, quint32 size);

struct WebpFrame {
    QImage image;
    QPoint offset;  // on the canvas; even numbers, as the format stores them halved
};
// An animation of `frames` on a canvas of `canvas`, each lossless and shown
// for 100 ms, drawn over what was there.
QByteArray animated_webp(QSize canvas, const std::vector<WebpFrame>& frames);

#include "transparent_images.h"

#include "heif_files.h"

#include <QBuffer>

#include <leptonica/allheaders.h>

#include <stdexcept>

namespace {

QByteArray qt_png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw std::runtime_error("Qt cannot write a PNG");
    return bytes;
}

QByteArray owned(l_uint8* data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    lept_free(data);
    return bytes;
}

}  // namespace

std::vector<EncodedImage> in_formats_with_alpha(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const QByteArray png = qt_png(argb);
    Pix* pix = pixReadMem(reinterpret_cast<const l_uint8*>(png.constData()), std::size_t(png.size()));
    if (!pix || pixGetSpp(pix) != 4)
        throw std::runtime_error("Leptonica reads no alpha channel from the PNG");
    l_uint8* webp = nullptr;
    std::size_t webp_size = 0;
    l_uint8* tiff = nullptr;
    std::size_t tiff_size = 0;
    const bool written = pixWriteMemWebP(&webp, &webp_size, pix, 100, 1) == 0
                         && pixWriteMemTiff(&tiff, &tiff_size, pix, IFF_TIFF_ZIP) == 0;
    pixDestroy(&pix);
    if (!written)
        throw std::runtime_error("Leptonica cannot write WebP or TIFF with alpha");
    HeifEncoding heic;
    heic.alpha = true;
    heic.lossless = true;
    HeifEncoding avif = heic;
    avif.codec = HeifCodec::av1;
    return {
        {QStringLiteral("PNG"), png},
        {QStringLiteral("PNG at 16 bits"), qt_png(argb.convertToFormat(QImage::Format_RGBA64))},
        {QStringLiteral("lossless WebP"), owned(webp, webp_size)},
        {QStringLiteral("TIFF"), owned(tiff, tiff_size)},
        {QStringLiteral("HEIC"), heif_encoded(argb, heic)},
        {QStringLiteral("AVIF"), heif_encoded(argb, avif)},
    };
}

QImage as_text_layer(const QImage& paper)
{
    const QImage grey = paper.convertToFormat(QImage::Format_Grayscale8);
    QImage layer(paper.size(), QImage::Format_ARGB32);
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x)
            layer.setPixel(x, y, qRgba(0, 0, 0, 255 - grey.constScanLine(y)[x]));
    return layer;
}

#include "transparent_images.h"

#include "heif_files.h"
#include "test_support.h"

#include <leptonica/allheaders.h>

#include <stdexcept>

std::vector<EncodedImage> in_formats_with_alpha(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const QByteArray png = png_of(argb);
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
    const HeifEncoding heic{.alpha = true, .lossless = true};
    const HeifEncoding avif{.codec = HeifCodec::av1, .alpha = true, .lossless = true};
    return {
        {QStringLiteral("PNG"), png},
        {QStringLiteral("PNG at 16 bits"), png_of(argb.convertToFormat(QImage::Format_RGBA64))},
        {QStringLiteral("lossless WebP"), leptonica_bytes(webp, webp_size)},
        {QStringLiteral("TIFF"), leptonica_bytes(tiff, tiff_size)},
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

#include "transparent_images.h"

#include "heif_files.h"
#include "test_support.h"

#include <leptonica/allheaders.h>

#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <tiffio.h>

#include <optional>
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

namespace {

// `argb` in a palette of its colours, each with its alpha, in the order in which they come.
QImage indexed_of(const QImage& argb)
{
    QList<QRgb> table;
    QImage indexed(argb.size(), QImage::Format_Indexed8);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            qsizetype index = table.indexOf(pixel);
            if (index < 0) {
                index = table.size();
                table.append(pixel);
            }
            if (table.size() > 256)
                throw std::runtime_error("more colours than a palette holds");
            indexed.scanLine(y)[x] = uchar(index);
        }
    indexed.setColorTable(table);
    return indexed;
}

// `image` as a GIF: Leptonica writes the colour-mapped page, and a graphic
// control extension before the image marks `transparent` as transparent.
QByteArray gif_of(const QImage& indexed, int transparent)
{
    Pix* pix = pixCreate(indexed.width(), indexed.height(), 8);
    PIXCMAP* colours = pixcmapCreate(8);
    for (const QRgb colour : indexed.colorTable())
        pixcmapAddColor(colours, qRed(colour), qGreen(colour), qBlue(colour));
    pixSetColormap(pix, colours);
    for (int y = 0; y < indexed.height(); ++y)
        for (int x = 0; x < indexed.width(); ++x)
            pixSetPixel(pix, x, y, indexed.constScanLine(y)[x]);
    l_uint8* data = nullptr;
    std::size_t size = 0;
    const bool written = pixWriteMemGif(&data, &size, pix) == 0;
    pixDestroy(&pix);
    if (!written)
        throw std::runtime_error("Leptonica cannot write the GIF");
    QByteArray gif = leptonica_bytes(data, size);
    // After the signature, the screen descriptor and the global colour table.
    const qsizetype descriptor = 13 + (qsizetype(3) << ((quint8(gif[10]) & 7) + 1));
    if (gif[descriptor] != '\x2C')
        throw std::runtime_error("the GIF has no image where it was looked for");
    gif.replace(0, 6, "GIF89a");
    gif.insert(descriptor, QByteArray("\x21\xF9\x04\x01\0\0", 6) + char(transparent) + '\0');
    return gif;
}

// `indexed` as a TIFF of palette and alpha: each pixel its index and its
// alpha, as editors that keep a palette write an image with transparency.
QByteArray tiff_of(const QImage& indexed)
{
    QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("palette.tif")));
    TIFF* tiff = TIFFOpen(path.constData(), "w");
    if (!tiff)
        throw std::runtime_error("libtiff cannot write the TIFF");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, indexed.width());
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, indexed.height());
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 2);
    const std::uint16_t alpha[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, alpha);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    std::vector<std::uint16_t> reds(256);
    std::vector<std::uint16_t> greens(256);
    std::vector<std::uint16_t> blues(256);
    const QList<QRgb> table = indexed.colorTable();
    for (qsizetype index = 0; index < table.size(); ++index) {
        reds[std::size_t(index)] = std::uint16_t(qRed(table[index]) * 257);
        greens[std::size_t(index)] = std::uint16_t(qGreen(table[index]) * 257);
        blues[std::size_t(index)] = std::uint16_t(qBlue(table[index]) * 257);
    }
    TIFFSetField(tiff, TIFFTAG_COLORMAP, reds.data(), greens.data(), blues.data());
    std::vector<std::uint8_t> row(std::size_t(indexed.width()) * 2);
    bool written = true;
    for (int y = 0; y < indexed.height(); ++y) {
        for (int x = 0; x < indexed.width(); ++x) {
            const uchar index = indexed.constScanLine(y)[x];
            row[2 * std::size_t(x)] = index;
            row[2 * std::size_t(x) + 1] = std::uint8_t(qAlpha(table[index]));
        }
        written = written && TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0) == 1;
    }
    TIFFClose(tiff);
    if (!written)
        throw std::runtime_error("libtiff cannot write the TIFF");
    return file_bytes(QFile::decodeName(path));
}

}  // namespace

std::vector<EncodedImage> in_palette_formats_with_transparency(const QImage& image)
{
    // Every clear pixel takes the colour of the first, which is the palette's transparent one.
    QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    std::optional<QRgb> clear;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            if (qAlpha(pixel) != 0 && qAlpha(pixel) != 255)
                throw std::runtime_error("a pixel is neither opaque nor transparent");
            if (qAlpha(pixel) == 0) {
                clear = clear.value_or(pixel);
                argb.setPixel(x, y, *clear);
            }
        }
    const QImage indexed = indexed_of(argb);
    const int transparent = clear ? int(indexed.colorTable().indexOf(*clear)) : -1;
    return {
        {QStringLiteral("GIF"), gif_of(indexed, transparent)},
        {QStringLiteral("colour-mapped PNG"), png_of(indexed)},
        {QStringLiteral("TIFF of palette and alpha"), tiff_of(indexed)},
    };
}

QByteArray colour_mapped_png(const QImage& image)
{
    return png_of(indexed_of(image.convertToFormat(QImage::Format_ARGB32)));
}

QImage with_matted_edges(const QImage& image)
{
    QImage matted = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < matted.height(); ++y)
        for (int x = 0; x < matted.width(); ++x) {
            const QRgb pixel = matted.pixel(x, y);
            const int alpha = qAlpha(pixel);
            const auto on_white = [&](int value) { return (value * alpha + 255 * (255 - alpha) + 127) / 255; };
            matted.setPixel(x, y, alpha >= 128 ? qRgb(on_white(qRed(pixel)), on_white(qGreen(pixel)), on_white(qBlue(pixel)))
                                               : qRgba(qRed(pixel), qGreen(pixel), qBlue(pixel), 0));
        }
    return matted;
}

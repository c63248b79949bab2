#include "seed_images.h"

#include "exif_jpeg.h"
#include "heif_files.h"
#include "test_support.h"
#include "webp_files.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <leptonica/allheaders.h>
#include <tiffio.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

struct PixDestroy {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixHolder = std::unique_ptr<Pix, PixDestroy>;

QByteArray qt_encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality))
        throw std::runtime_error(std::string("Qt cannot write ") + format);
    return bytes;
}

PixHolder pix_of(const QImage& image)
{
    const QByteArray png = qt_encoded(image, "PNG");
    PixHolder pix(pixReadMem(reinterpret_cast<const l_uint8*>(png.constData()), std::size_t(png.size())));
    if (!pix)
        throw std::runtime_error("Leptonica cannot read a PNG drawn by Qt");
    return pix;
}

QByteArray leptonica_encoded(Pix* pix, l_int32 format)
{
    l_uint8* data = nullptr;
    std::size_t size = 0;
    if (pixWriteMem(&data, &size, pix, format) != 0 || data == nullptr)
        throw std::runtime_error("Leptonica cannot write format " + std::to_string(format));
    return leptonica_bytes(data, size);
}

QByteArray ascii_pnm(Pix* pix)
{
    char* data = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&data, &size);
    const bool written = stream && pixWriteStreamAsciiPnm(stream, pix) == 0;
    if (stream)
        std::fclose(stream);
    QByteArray bytes(data, qsizetype(size));
    std::free(data);
    if (!written)
        throw std::runtime_error("Leptonica cannot write an ASCII PNM");
    return bytes;
}

QImage seed_picture(const QString& text)
{
    return text_image({text}, english_font, 12);
}

QImage with_alpha(const QImage& image)
{
    QImage alpha = image.convertToFormat(QImage::Format_ARGB32);
    QPainter painter(&alpha);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.fillRect(alpha.rect().adjusted(0, 0, -alpha.width() / 2, 0), QColor(0, 0, 0, 128));
    return alpha;
}

}  // namespace

QByteArray gif_declaring(int width, int height, int frames)
{
    QByteArray gif("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13);
    const char descriptor[] = {'\x2C', 0, 0, 0, 0, char(width & 0xFF), char(width >> 8), char(height & 0xFF),
                               char(height >> 8), 0};
    for (int frame = 0; frame < frames; ++frame) {
        gif.append(descriptor, sizeof descriptor);
        gif.append("\x02\x02\x44\x01\x00", 5);  // LZW code size, one sub-block
    }
    return gif + '\x3B';
}

QByteArray run_length_bmp(quint32 compression)
{
    const QByteArray palette("\0\0\0\0\xFF\xFF\xFF\0", 8);
    // Four of colour 1, end of row; four of colour 0, end of row; end of image.
    const QByteArray rows("\x04\x01\0\0\x04\0\0\0\0\x01", 10);
    const int offset = 14 + 40 + int(palette.size());
    QByteArray bmp = "BM" + QByteArray(12 + 40, '\0');
    put_little_endian(bmp, 2, quint32(offset + rows.size()));
    put_little_endian(bmp, 10, quint32(offset));
    put_little_endian(bmp, 14, 40);  // the size of the header that follows
    put_little_endian(bmp, 18, 4);
    put_little_endian(bmp, 22, 2);
    put_little_endian(bmp, 26, 1, 2);  // planes
    put_little_endian(bmp, 28, 8, 2);  // bits a pixel
    put_little_endian(bmp, 30, compression);
    put_little_endian(bmp, 34, quint32(rows.size()));
    put_little_endian(bmp, 46, 2);  // colours
    return bmp + palette + rows;
}

std::vector<SeedImage> seed_images()
{
    const QImage picture = seed_picture(QStringLiteral("Seed 42"));
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const QImage mono = picture.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::ThresholdDither);
    const QImage palette = picture.convertToFormat(QImage::Format_Indexed8);

    std::vector<SeedImage> valid = {
        {"png-rgb.png", qt_encoded(picture, "PNG"), 1},
        {"png-grey.png", qt_encoded(grey, "PNG"), 1},
        {"png-grey16.png", qt_encoded(picture.convertToFormat(QImage::Format_Grayscale16), "PNG"), 1},
        {"png-mono.png", qt_encoded(mono, "PNG"), 1},
        {"png-palette.png", qt_encoded(palette, "PNG"), 1},
        {"png-alpha.png", qt_encoded(with_alpha(picture), "PNG"), 1},
        {"png-one-pixel.png", qt_encoded(blank_image(1, 1), "PNG"), 1},
        {"jpeg-colour.jpg", qt_encoded(picture, "JPEG", 80), 1},
        {"jpeg-grey.jpg", qt_encoded(grey, "JPEG", 80), 1},
        // EXIF data in either byte order, asking for a quarter turn and for a
        // mirrored one; and one whose directory is cut short, read as stored.
        {"jpeg-exif-6-little-endian.jpg", with_exif(qt_encoded(picture, "JPEG", 80), exif_tiff_with_orientation(6, false)), 1},
        {"jpeg-exif-5-big-endian.jpg", with_exif(qt_encoded(grey, "JPEG", 80), exif_tiff_with_orientation(5, true)), 1},
        {"jpeg-exif-cut.jpg", with_exif(qt_encoded(picture, "JPEG", 80), exif_tiff_with_orientation(3, true).left(16)), 1},
        // EXIF data in a PNG's eXIf chunk and a WebP's EXIF chunk.
        {"png-exif-6.png", with_png_chunk(qt_encoded(picture, "PNG"), "eXIf", exif_tiff_with_orientation(6, false)), 1},
        {"webp-exif-8.webp", with_webp_exif(webp_of(picture, false), exif_tiff_with_orientation(8, true)), 1},
        {"webp-lossless-alpha.webp", webp_of(with_alpha(picture)), 1},
        // An animation whose first frame covers part of its canvas.
        {"webp-animated.webp",
         animated_webp(picture.size(), {{grey.copy(0, 0, picture.width() / 2, picture.height() / 2), {4, 2}},
                                        {picture, {}}}),
         1},
        {"bmp-rgb.bmp", qt_encoded(picture, "BMP"), 1},
        {"bmp-palette.bmp", qt_encoded(palette, "BMP"), 1},
        {"bmp-mono.bmp", qt_encoded(mono, "BMP"), 1},
        {"pbm.pbm", qt_encoded(mono, "PBM"), 1},
        {"pgm.pgm", qt_encoded(grey, "PGM"), 1},
        {"ppm.ppm", qt_encoded(picture, "PPM"), 1},
    };

    const PixHolder colour = pix_of(picture);
    const PixHolder grey_pix(pixConvertRGBToGray(colour.get(), 0.0f, 0.0f, 0.0f));
    const PixHolder binary(pixConvertTo1(grey_pix.get(), 128));
    const PixHolder grey16(pixConvert8To16(grey_pix.get(), 8));
    const PixHolder mapped(pixOctreeQuantNumColors(colour.get(), 16, 0));
    const struct {
        const char* name;
        Pix* pix;
        l_int32 format;
    } leptonica_seeds[] = {
        {"tiff-raw.tif", colour.get(), IFF_TIFF},
        {"tiff-packbits.tif", binary.get(), IFF_TIFF_PACKBITS},
        {"tiff-lzw.tif", colour.get(), IFF_TIFF_LZW},
        {"tiff-zip.tif", grey_pix.get(), IFF_TIFF_ZIP},
        {"tiff-jpeg.tif", colour.get(), IFF_TIFF_JPEG},
        {"tiff-g3.tif", binary.get(), IFF_TIFF_G3},
        {"tiff-g4.tif", binary.get(), IFF_TIFF_G4},
        {"tiff-grey16.tif", grey16.get(), IFF_TIFF_ZIP},
        {"tiff-colormap.tif", mapped.get(), IFF_TIFF_LZW},
        {"gif.gif", mapped.get(), IFF_GIF},
        {"webp.webp", colour.get(), IFF_WEBP},
        {"jp2.jp2", grey_pix.get(), IFF_JP2},
        {"spix.spix", colour.get(), IFF_SPIX},
        {"pnm-binary.pnm", grey_pix.get(), IFF_PNM},
    };
    for (const auto& seed : leptonica_seeds)
        valid.push_back({seed.name, leptonica_encoded(seed.pix, seed.format), 1});
    valid.push_back({"pnm-ascii.pnm", ascii_pnm(grey_pix.get()), 1});

    // HEIF and AVIF as phones and browsers write them: alone and in tiles,
    // deep, transparent, turned by their transforms beside an EXIF orientation.
    const HeifEncoding avif{.codec = HeifCodec::av1};
    const std::vector<SeedImage> heif_seeds = {
        {"heic.heic", heif_encoded(picture), 1},
        {"heic-10-bit.heic", heif_encoded(picture, {.bits = 10}), 1},
        {"heic-alpha.heic", heif_encoded(with_alpha(picture), {.alpha = true}), 1},
        {"heic-orientation-5-exif-3.heic",
         heif_encoded(picture, {.orientation = 5, .exif = exif_tiff_with_orientation(3, true)}), 1},
        {"heic-grid.heic", heif_tiled(picture, 32), 1},
        {"avif.avif", heif_encoded(picture, avif), 1},
        {"avif-alpha.avif", heif_encoded(with_alpha(picture), {.codec = HeifCodec::av1, .alpha = true}), 1},
        {"avif-grid.avif", heif_tiled(picture, 32, avif), 1},
    };
    valid.insert(valid.end(), heif_seeds.begin(), heif_seeds.end());
    const CodedPicture small_tile = blank_picture({64, 64});

    QTemporaryDir folder;
    const QString three_pages = folder.filePath(QStringLiteral("three.tif"));
    save_multipage_tiff({seed_picture(QStringLiteral("one")), seed_picture(QStringLiteral("two")),
                         seed_picture(QStringLiteral("three"))},
                        three_pages);
    const QByteArray three = file_bytes(three_pages);
    valid.push_back({"tiff-three-pages.tif", three, 3});
    // Pages in tiles, whose edge tiles pass the page's edge: colour in JPEG
    // with its copies at half and a quarter of its sides, as archives keep
    // scans; a bilevel scan in G4.
    const QString tiled = folder.filePath(QStringLiteral("tiled.tif"));
    save_tiff({picture}, tiled, {.compression = COMPRESSION_JPEG, .tile_side = 16, .reduced_copies = 2});
    valid.push_back({"tiff-tiled-jpeg-pyramid.tif", file_bytes(tiled), 1});
    save_tiff({mono}, tiled, {.compression = COMPRESSION_CCITTFAX4, .tile_side = 16});
    valid.push_back({"tiff-tiled-g4.tif", file_bytes(tiled), 1});

    // A colour second page over the held budget by one row (its page and its
    // RGBA raster, 8 bytes a pixel), which must be refused before the first is decoded.
    const QString two_pages = folder.filePath(QStringLiteral("two-pages.tif"));
    save_multipage_tiff({seed_picture(QStringLiteral("one")), seed_picture(QStringLiteral("two"))}, two_pages);
    const QByteArray huge_second_page = with_tiff_sides(file_bytes(two_pages), 16384, 16393, 1);

    std::vector<SeedImage> seeds = valid;
    // Every valid image cut in half: the commonest damage a folder holds.
    for (const SeedImage& seed : valid)
        seeds.push_back({"cut-" + seed.name, seed.bytes.left(seed.bytes.size() / 2), 0});
    // Except where the cut falls after a whole page: the first page's link to
    // the second points past the end, and the chain ends with the first page;
    // or the first page's copies at smaller sizes are cut, and the page stays.
    for (SeedImage& seed : seeds)
        if (seed.name == "cut-tiff-three-pages.tif" || seed.name == "cut-tiff-tiled-jpeg-pyramid.tif")
            seed.pages = 1;
    const std::vector<SeedImage> hostile = {
        {"empty", {}, 0},
        {"five-bytes.png", QByteArray("\x89PNG\r", 5), 0},
        {"text.png", "This is a text file, not an image.\n", 0},
        {"png-declaring-30000x30000.png", png_declaring(30000, 30000, true), 0, "30000 x 30000 pixels: decoding it would hold"},
        // Within the budget, grey: refused by its decoder, which finds the data at an end.
        {"png-declaring-30000x30000-grey.png", png_declaring(30000, 30000), 0, "damaged or cut short"},
        {"png-declaring-40000x100.png", png_declaring(40000, 100), 0, "40000 x 100 pixels"},
        {"png-declaring-1x1-short.png", png_declaring(1, 1).left(60), 0},
        {"gif-frame-declaring-30000x30000.gif", gif_declaring(30000, 30000), 0, "damaged or cut short"},
        {"gif-frame-declaring-40000x100.gif", gif_declaring(40000, 100), 0, "40000 x 100 pixels"},
        // giflib would hold all nine frames, 2197 MB, to make a page of the first.
        {"gif-frames-over-the-budget.gif", gif_declaring(16000, 16000, 9), 0, "decoding it would hold 2228 MB at once"},
        // Cut in the third page's directory: the pages before it stay.
        {"tiff-three-pages-third-cut.tif", three.chopped(100), 2},
        // Lies where the decoders do not look, or in a size that the coded
        // pictures themselves declare better: each is read as its decoder reads it.
        {"webp-exif-declaring-2GB.webp",
         with_webp_chunk_size(with_webp_exif(webp_of(picture), exif_tiff_with_orientation(6, false)), "EXIF", 0x7ffffff0),
         1},
        {"webp-animated-canvas-32767x32767.webp", animated_webp({32767, 32767}, {{blank_image(16, 16), {}}}), 0,
         "32767 x 32767 pixels: decoding it would hold"},
        {"bmp-rle8.bmp", run_length_bmp(1), 0, "a BMP with RLE compression"},
        {"pdf.pdf", "%PDF-1.7\n1 0 obj\n<< /Type /Catalog >>\nendobj\n", 0, "a PDF document"},
        {"svg.svg", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"/>\n", 0,
         "an SVG drawing"},
        {"jxl.jxl", QByteArray("\0\0\0\x0CJXL \r\n\x87\n", 12), 0, "a JPEG XL image"},
        {"tiff-second-page-over-the-budget.tif", huge_second_page, 0,
         "page 2 of 'entry' as an image: the image is 16384 x 16393 pixels: decoding it would hold 2050 MB"},
        {"heic-declaring-30000x30000.heic", heif_single(blank_picture({64, 64}), {30000, 30000}), 1},
        {"heic-without-ispe.heic", heif_single(blank_picture({64, 64}), no_ispe), 1},
        {"heic-grid-canvas-20000x20000-declared-64x64.heic", heif_grid({small_tile}, 1, 1, {20000, 20000}, {64, 64}), 0,
         "its image grid or overlay: the image is 20000 x 20000 pixels"},
        {"heic-coding-2048x2048-declared-64x64.heic", heif_single(blank_picture({2048, 2048}), {64, 64}), 1},
        {"avif-coding-2048x2048-declared-64x64.avif", heif_single(blank_picture({2048, 2048}, HeifCodec::av1), {64, 64}),
         1},
        {"heic-derivation-loop.heic", heif_derivation_loop(small_tile), 0, "derived from one another in a loop"},
    };
    seeds.insert(seeds.end(), hostile.begin(), hostile.end());
    return seeds;
}

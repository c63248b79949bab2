#include "app/image/alpha_on_white.h"
#include "app/image/coded_picture_size.h"
#include "app/image/image_file.h"
#include "app/image/png_chunks.h"
#include "app/system/printable_path.h"
#include "exif_jpeg.h"
#include "heif_files.h"
#include "seed_images.h"
#include "test_support.h"
#include "transparent_images.h"
#include "webp_files.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <leptonica/allheaders.h>
#include <tiffio.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <stdexcept>

namespace {

// Makes one entry at the given path.
using EntryMaker = std::function<void(const QString& path)>;

// A TIFF of two pages, 100 and 200 pixels wide, written beside `path`.
QByteArray two_page_tiff(const QString& path, const char* mode = "w")
{
    const QString whole = path + QStringLiteral(".whole.tif");
    save_multipage_tiff({blank_image(100, 50), blank_image(200, 60)}, whole, mode);
    return file_bytes(whole);
}

quint32 little_endian_link(const QByteArray& tiff, qsizetype at)
{
    quint32 value = 0;
    for (int byte = 3; byte >= 0; --byte)
        value = value << 8 | quint8(tiff[at + byte]);
    return value;
}

QByteArray with_tiff_compression(QByteArray tiff, quint16 compression, int page = 0)
{
    put_little_endian(tiff, tiff_value_position(tiff, TIFFTAG_COMPRESSION, page), compression, 2);
    return tiff;
}

// A file of `size` zero bytes that takes no room on the disk.
QImage filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// `content` as a file, for the entries that hold no image.
EntryMaker holding(const QByteArray& content)
{
    return [content](const QString& path) { write_file(path, content); };
}

// The 'ftyp' box of an ISO file whose major brand is `brand`.
QByteArray file_type_box(const char* brand)
{
    return QByteArray("\0\0\0\x14" "ftyp", 8) + brand + QByteArray(4, '\0') + brand;
}

// A HEIC of a blank picture cropped by a clean aperture of these eight numbers.
EntryMaker cropped_by(const std::vector<quint32>& clean_aperture)
{
    return holding(heif_single(blank_picture({64, 64}), {}, {clap_box(clean_aperture)}));
}

struct FailureCase {
    const char* name;
    EntryMaker make;
    const char* reason;  // a fragment of the report
};

const std::vector<FailureCase>& failure_cases()
{
    static const std::vector<FailureCase> cases = {
        {"folder", [](const QString& path) { QDir().mkpath(path); }, "it is a folder"},
        {"named pipe", [](const QString& path) { mkfifo(QFile::encodeName(path).constData(), 0600); },
         "it is a named pipe"},
        {"link to a device", [](const QString& path) { QFile::link(QStringLiteral("/dev/zero"), path); },
         "it is a device"},
        {"broken symbolic link", [](const QString& path) { QFile::link(path + QStringLiteral(".gone"), path); },
         "No such file or directory"},
        {"missing entry", [](const QString&) {}, "No such file or directory"},
        {"zero bytes", [](const QString& path) { write_file(path, {}); }, "the file is empty"},
        {"five bytes", [](const QString& path) { write_file(path, "\x89PNG\r"); }, "not in an image format"},
        {"text file named .png", [](const QString& path) { write_file(path, "just some text\n"); },
         "not in an image format"},
        // libpng would allocate the 2 GB before finding the file ends.
        {"PNG cut inside a text chunk declaring 2 GB",
         [](const QString& path) { write_file(path, png_cut_in_text_declaring(0x7ffffff0)); }, "damaged or cut short"},
        {"PNG cut in half",
         [](const QString& path) {
             write_file(path, png_of(text_image({QStringLiteral("cut")})).chopped(200));
         },
         "cannot be decoded"},
        {"header declares 30000 x 30000 in colour",
         [](const QString& path) { write_file(path, png_declaring(30000, 30000, true)); },
         "30000 x 30000 pixels: decoding it would hold 6009 MB at once, more than the limit of 2049 MB"},
        // Within the budget, and refused by the decoder, which finds the data at an end.
        {"header declares 30000 x 30000 in grey",
         [](const QString& path) { write_file(path, png_declaring(30000, 30000)); },
         "the image data cannot be decoded (damaged or cut short)"},
        // Leptonica's own format, whose header's sides are read as signed:
        // what decoding such a page would hold is past any 64-bit number.
        {"spix declaring -2147483648 x -2147483648",
         [](const QString& path) {
             QByteArray spix("spix", 4);
             for (const quint32 field : {0x80000000u, 0x80000000u, 32u, 1u, 0u, 0u})
                 spix.append(reinterpret_cast<const char*>(&field), sizeof field);
             write_file(path, spix);
         },
         "its header cannot be read"},
        {"wider than the engine takes", [](const QString& path) { write_file(path, png_declaring(40000, 100)); },
         "40000 x 100 pixels, more than the 32767 pixels on a side"},
        {"one pixel too high", [](const QString& path) { write_file(path, png_declaring(10, 32768)); },
         "10 x 32768 pixels, more than the 32767 pixels on a side"},
        // What decoding such a page would hold is past any 64-bit number.
        {"TIFF declaring 1600000000 x 1600000000",
         [](const QString& path) { write_file(path, with_tiff_sides(two_page_tiff(path), 1600000000, 1600000000)); },
         "1600000000 x 1600000000 pixels, more than the 32767 pixels on a side"},
        {"TIFF whose first directory is past the end",
         [](const QString& path) {
             QByteArray tiff = two_page_tiff(path);
             put_little_endian(tiff, 4, quint32(tiff.size()) + 100);
             write_file(path, tiff);
         },
         "its first TIFF page directory is damaged or cut short"},
        // libtiff would allocate the tile's 8 GB and decode into it.
        {"TIFF of grey and alpha in one tile declaring 65536 x 65536",
         [](const QString& path) {
             save_tiff({blank_image(100, 50).convertToFormat(QImage::Format_ARGB32)}, path,
                       {.tile_side = 128, .grey_and_alpha = true});
             QByteArray tiff = file_bytes(path);
             for (const quint16 tag : {quint16(TIFFTAG_TILEWIDTH), quint16(TIFFTAG_TILELENGTH)}) {
                 const qsizetype at = tiff_value_position(tiff, tag);
                 put_little_endian(tiff, at - 6, TIFF_LONG, 2);  // the entry's type, before its count
                 put_little_endian(tiff, at, 65536);
             }
             write_file(path, tiff);
         },
         "the image is 100 x 50 pixels: decoding it would hold 8193 MB at once"},
        // Its samples named by a photometric interpretation that libtiff's RGBA interface does not turn into colour.
        {"TIFF in tiles of colour, its photometric interpretation a mask",
         [](const QString& path) {
             save_tiff({blank_image(100, 50)}, path, {.tile_side = 16});
             QByteArray tiff = file_bytes(path);
             put_little_endian(tiff, tiff_value_position(tiff, TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_MASK, 2);
             write_file(path, tiff);
         },
         "unsupported samples (can not handle image with PhotometricInterpretation=4)"},
        {"TIFF whose only directory is cut short",
         [](const QString& path) {
             const QByteArray tiff = two_page_tiff(path);
             write_file(path, tiff.left(tiff_link_positions(tiff)[1] - 6));
         },
         "its first TIFF page directory is damaged or cut short"},
        // Leptonica refuses it although libtiff would decode it.
        {"TIFF in old-style JPEG",
         [](const QString& path) { write_file(path, with_tiff_compression(two_page_tiff(path), COMPRESSION_OJPEG)); },
         "unsupported compression (old-style JPEG)"},
        {"TIFF in a compression libtiff does not know",
         [](const QString& path) { write_file(path, with_tiff_compression(two_page_tiff(path), 12345)); },
         "unsupported compression (number 12345)"},
        {"PNG whose eXIf chunk declares 2 GB",
         [](const QString& path) {
             QByteArray png = with_png_chunk(png_of(text_image({QStringLiteral("EXIF")})), "eXIf",
                                             exif_tiff_with_orientation(6, true));
             png.replace(33, 4, "\x7f\xff\xff\xf0");  // the length of the chunk after the header chunk
             write_file(path, png);
         },
         "the image data cannot be decoded (damaged or cut short)"},
        {"WebP cut short",
         [](const QString& path) { write_file(path, webp_of(text_image({QStringLiteral("cut")})).chopped(100)); },
         "its WebP container is damaged or cut short"},
        // Before the image, where the decoder stops at it too (a chunk after
        // the image that lies leaves the pixels as they are).
        {"WebP whose ICC profile chunk declares 2 GB",
         [](const QString& path) {
             const QByteArray webp = with_webp_chunk(webp_of(text_image({QStringLiteral("ICC")})), "ICCP",
                                                     QByteArray(600, 'p'));
             write_file(path, with_webp_chunk_size(webp, "ICCP", 0x7ffffff0));
         },
         "its WebP container is damaged or cut short"},
        {"animated WebP on a canvas of 32767 x 32767",
         [](const QString& path) {
             write_file(path, animated_webp({32767, 32767}, {{filled({16, 16}, Qt::black), {}}}));
         },
         "the image is 32767 x 32767 pixels: decoding it would hold 4096 MB at once, more than the limit of 2049 MB"},
        // Named for what they are, where a decoder would find them damaged.
        {"PDF", holding("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n"), "a PDF document, not an image"},
        {"PDF larger than the held budget",
         [](const QString& path) { write_padded_with_zeros(path, "%PDF-2.0\n", DecodingBudget{}.held_bytes + 1); },
         "a PDF document, not an image"},
        // PDF readers find the document after junk in its first 1024 bytes.
        {"PDF after 1000 bytes of junk", holding(QByteArray(1000, 'j') + "%PDF-1.4\n1 0 obj\n"),
         "a PDF document, not an image"},
        {"'%PDF-' after 1024 bytes of junk", holding(QByteArray(1024, 'j') + "%PDF-1.4\n1 0 obj\n"),
         "its content is not in an image format that can be read"},
        {"PostScript", holding("%!PS-Adobe-3.0\n%%BoundingBox: 0 0 612 792\n"), "a PostScript document, not an image"},
        {"SVG", holding("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n"),
         "an SVG drawing, not a raster image"},
        {"SVG after a byte-order mark and its document type",
         holding("\xEF\xBB\xBF<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                 "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n<svg/>"),
         "an SVG drawing, not a raster image"},
        // An editor's comment, or a document type declaring its entities, before the root element.
        {"SVG whose prolog passes 1024 bytes",
         holding("<?xml version=\"1.0\"?>\n<!-- " + QByteArray(2000, 'c') + " -->\n<?editor settings?>\n"
                 "<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\"/>\n"),
         "an SVG drawing, not a raster image"},
        {"SVG whose document type declares 1024 bytes of entities",
         holding("<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n<!ENTITY notes \"" + QByteArray(1100, 'e') + "\">\n]>\n<svg/>\n"),
         "an SVG drawing, not a raster image"},
        {"XHTML whose prolog passes 1024 bytes",
         holding("<?xml version=\"1.0\"?>\n<!-- " + QByteArray(2000, 'c') + " -->\n<html><svg/></html>\n"),
         "its content is not in an image format that can be read"},
        {"JPEG XL code stream", holding(QByteArray("\xFF\x0A\xFA\x7F\x01\x90\x08", 7)),
         "a JPEG XL image, which cannot be decoded"},
        {"JPEG XL container", holding(QByteArray("\0\0\0\x0CJXL \r\n\x87\n\0\0\0\x14" "ftypjxl ", 20)),
         "a JPEG XL image, which cannot be decoded"},
        // As ImageMagick writes an 8-bit BMP unless told otherwise.
        {"BMP with RLE8 compression", holding(run_length_bmp(1)), "a BMP with RLE compression, which cannot be decoded"},
        {"BMP with RLE4 compression", holding(run_length_bmp(2)), "a BMP with RLE compression, which cannot be decoded"},
        {"BMP with bit fields", holding(run_length_bmp(3)), "a BMP with bit-field compression, which cannot be decoded"},
        {"BMP with bit fields and an alpha mask", holding(run_length_bmp(6)),
         "a BMP with bit-field compression, which cannot be decoded"},
        {"BMP with compression 99", holding(run_length_bmp(99)),
         "a BMP with compression number 99, which cannot be decoded"},
        // HEIF and AVIF: sizes, tiles and structures that lie, each refused before it is decoded.
        {"HEIC declaring 40000 x 100, refused by libheif itself",
         [](const QString& path) { write_file(path, heif_single(blank_picture({64, 64}), {40000, 100})); },
         "Image size 40000x100 exceeds the maximum image size 32768x32768"},
        // libheif looks each tile up in lists as long as the file's: 19881 tiles took 99 s.
        {"HEIC grid of 19881 tiles of 64 x 64",
         [](const QString& path) { write_file(path, heif_grid({blank_picture({64, 64})}, 141, 141, {9024, 9024})); },
         "made of 19881 coded pictures (the tiles of a grid), more than the 4096"},
        {"HEIC grid of 40000 tiles",
         [](const QString& path) { write_file(path, heif_grid({blank_picture({64, 64})}, 200, 200, {12800, 12800})); },
         "made of 40000 coded pictures"},
        // A box of its header alone is whole: the boxes after it are read.
        {"HEIC grid of 40000 tiles after an empty 'free' box",
         [](const QString& path) {
             HeifLayout layout = heif_grid_layout({blank_picture({64, 64})}, 200, 200, {12800, 12800});
             layout.after_file_type = QByteArray("\0\0\0\x08" "free", 8);
             write_file(path, heif_file(layout));
         },
         "made of 40000 coded pictures"},
        // libheif reads an extent's index only in version 2 of 'iloc'.
        {"HEIC grid on a canvas of 20000 x 20000 located by an iloc of version 1 declaring an index",
         [](const QString& path) {
             HeifLayout layout = heif_grid_layout({blank_picture({64, 64})}, 1, 1, {20000, 20000}, {64, 64});
             layout.iloc_index_size = 4;
             write_file(path, heif_file(layout));
         },
         "its image grid or overlay: the image is 20000 x 20000 pixels"},
        {"HEIC grid of sides in 32 bits on a canvas of 20000 x 20000, declared as 64 x 64",
         [](const QString& path) {
             HeifLayout layout = heif_grid_layout({blank_picture({64, 64})}, 1, 1, {20000, 20000}, {64, 64});
             layout.items.front().idat_data = grid_data(1, 1, {20000, 20000}, true);
             write_file(path, heif_file(layout));
         },
         "its image grid or overlay: the image is 20000 x 20000 pixels"},
        // libheif reads no data outside the file: the grid's data is its
        // last byte and 17 bytes beyond, past the padding after the file.
        {"HEIC grid whose data runs 17 bytes past the end of the file",
         [](const QString& path) {
             HeifLayout layout = heif_grid_layout({blank_picture({64, 64})}, 1, 1, {20000, 20000}, {64, 64});
             layout.blobs.push_back(layout.items.front().idat_data.left(1));
             layout.items.front().idat_data.clear();
             layout.items.front().blob = int(layout.blobs.size()) - 1;
             layout.items.front().extra_length = 17;
             write_file(path, heif_file(layout));
         },
         "Extent in iloc box references data outside of file bounds"},
        // libheif decodes an identity of its first source, and refuses one of two.
        {"HEIC identity of two grids of 3000 tiles",
         [](const QString& path) {
             HeifLayout layout = heif_grid_layout({blank_picture({64, 64})}, 50, 60, {3840, 3200});
             HeifLayout identity{.items = {{"iden", -1, {}, {ispe_box({3840, 3200})}}}, .blobs = layout.blobs};
             for (HeifItem item : layout.items) {
                 item.hidden = true;
                 identity.items.push_back(item);
             }
             identity.items.push_back(identity.items[1]);  // a second grid of the same tiles
             std::vector<int> tiles;
             for (int tile = 0; tile < 3000; ++tile)
                 tiles.push_back(tile + 3);
             const int second_grid = int(identity.items.size());
             identity.references = {{"dimg", 1, {2, second_grid}}, {"dimg", 2, tiles}, {"dimg", second_grid, tiles}};
             write_file(path, heif_file(identity));
         },
         "'iden' image with more than one reference image"},
        // libheif refuses the whole 'meta' box, and then says that the file has none.
        {"HEIC of 20001 items, more than libheif reads",
         [](const QString& path) { write_file(path, heif_single(blank_picture({64, 64}), {}, {}, 20000)); },
         "it holds 20001 items (images, tiles, metadata), more than the 20000 that libheif reads"},
        // libheif allocates the canvas as the grid declares it, whatever its
        // 'ispe' says: 11 bytes a pixel at 8 bits.
        {"HEIC grid on a canvas of 20000 x 20000, declared as 64 x 64",
         [](const QString& path) { write_file(path, heif_grid({blank_picture({64, 64})}, 1, 1, {20000, 20000}, {64, 64})); },
         "its image grid or overlay: the image is 20000 x 20000 pixels: decoding it would hold 4197 MB at once, more "
         "than the limit of 2049 MB"},
        {"HEIC whose grid is its own tile's source",
         [](const QString& path) { write_file(path, heif_derivation_loop(blank_picture({64, 64}))); },
         "derived from one another in a loop"},
        {"HEIC of 257 identity transforms in a chain",
         [](const QString& path) { write_file(path, heif_identity_chain(blank_picture({64, 64}), 257)); },
         "derived from one another in a loop, or through more than 256 steps"},
        // libheif refuses the whole 'meta' box, and says that the file has none.
        {"HEIC whose clean aperture has a denominator of 0",
         cropped_by({64, 0, 64, 1, 0, 1, 0, 1}),
         "its clean aperture (the crop that its 'clap' box gives) holds a fraction that libheif cannot read"},
        {"HEIC whose clean aperture is 2^32 - 1 pixels wide",
         cropped_by({0xFFFFFFFF, 1, 64, 1, 0, 1, 0, 1}),
         "its clean aperture (the crop that its 'clap' box gives) holds a fraction that libheif cannot read"},
        {"HEIC whose clean aperture lies 10000 pixels to the right of it",
         cropped_by({32, 1, 32, 1, 10000, 1, 0, 1}),
         "its clean aperture (the crop that its 'clap' box gives) leaves nothing of its image"},
        {"HEIC whose clean aperture is 0 pixels wide",
         cropped_by({0, 1, 64, 1, 0, 1, 0, 1}),
         "its clean aperture (the crop that its 'clap' box gives) leaves nothing of its image"},
        // Its sides are known only once it is decoded.
        {"AVIF without a sequence header before its data, of an ispe of 64 x 0",
         [](const QString& path) {
             write_file(path, heif_single(with_sequence_header_in_data(blank_picture({64, 64}, HeifCodec::av1)), {64, 0}));
         },
         "neither its coded picture nor its 'ispe' box declares the size of its image"},
        // libheif takes a side of 32768 (and refuses one longer itself).
        {"AVIF without a sequence header before its data, of an ispe of 64 x 64 and a frame of 32768 x 16",
         [](const QString& path) {
             write_file(path, heif_single(with_sequence_header_in_data(blank_picture({32768, 16}, HeifCodec::av1)), {64, 64}));
         },
         "32768 x 16 pixels, more than the 32767 pixels on a side"},
        {"HEIC cut in half",
         [](const QString& path) {
             const QByteArray heic = heif_encoded(text_image({QStringLiteral("cut")}));
             write_file(path, heic.left(heic.size() / 2));
         },
         "its HEIF structure is damaged or cut short"},
        {"HEIC cut inside its boxes", [](const QString& path) { write_file(path, heif_encoded(blank_image(64, 64)).left(100)); },
         "its HEIF structure is damaged or cut short"},
        {"heic brand over the bytes of a PNG",
         [](const QString& path) { write_file(path, file_type_box("heic") + png_of(blank_image(10, 10))); },
         "its HEIF structure is damaged or cut short"},
        {"MP4 video", [](const QString& path) { write_file(path, file_type_box("isom") + QByteArray(100, '\0')); },
         "not in an image format"},
        // A file is read where it lies, not held: its size is no limit, and
        // its format is told from its first bytes.
        {"zeros filling the held budget exactly",
         [](const QString& path) { write_padded_with_zeros(path, {}, DecodingBudget{}.held_bytes); }, "not in an image format"},
        {"zeros one byte over the held budget",
         [](const QString& path) { write_padded_with_zeros(path, {}, DecodingBudget{}.held_bytes + 1); },
         "not in an image format"},
    };
    return cases;
}

// Opens and decodes every page; returns the report of the failure, or an empty string.
QString failure_of(const QString& path)
{
    try {
        const ImageFile image = ImageFile::open(QFile::encodeName(path).toStdString());
        image.for_each_page([](Pix*) {});
    } catch (const std::runtime_error& failure) {
        return QString::fromUtf8(failure.what());
    }
    return {};
}

}  // namespace

class ImageFileTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(work_.isValid()); }
    void failures_name_the_entry_data();
    void failures_name_the_entry();
    void readable_images_data();
    void readable_images();
    void webp_pages_data();
    void webp_pages();
    void heif_images_show_as_viewers_show_them_data();
    void heif_images_show_as_viewers_show_them();
    void heif_decoding_starts_no_thread_data();
    void heif_decoding_starts_no_thread();
    void transparent_pages_are_composed_onto_white_data();
    void transparent_pages_are_composed_onto_white();
    void colour_maps_are_composed_onto_white_data();
    void colour_maps_are_composed_onto_white();
    void pages_are_decoded_in_order_data();
    void pages_are_decoded_in_order();
    void tiled_pages_decode_as_their_strips_data();
    void tiled_pages_decode_as_their_strips();
    void png_text_chunks_are_dropped_data();
    void png_text_chunks_are_dropped();
    void memory_failures_are_told_apart_from_damage();
    void reports_name_the_page_data();
    void reports_name_the_page();
    void a_turn_without_memory_is_reported();
    void tiled_pages_hold_their_page_and_a_tile_data();
    void tiled_pages_hold_their_page_and_a_tile();
    void decoded_pages_carry_no_text_data();
    void decoded_pages_carry_no_text();
    void big_bilevel_pages_are_read_data();
    void big_bilevel_pages_are_read();
    void a_decoded_page_holds_none_of_its_file_data();
    void a_decoded_page_holds_none_of_its_file();
    void the_held_budget_holds_to_the_byte_data();
    void the_held_budget_holds_to_the_byte();
    void coded_pictures_declare_their_sides_data();
    void coded_pictures_declare_their_sides();
    void page_bytes_never_overflow_data();
    void page_bytes_never_overflow();
    void printable_path_escapes_what_a_line_cannot_hold_data();
    void printable_path_escapes_what_a_line_cannot_hold();

private:
    QTemporaryDir work_;
};

void ImageFileTest::failures_name_the_entry_data()
{
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < failure_cases().size(); ++i)
        QTest::newRow(failure_cases()[i].name) << int(i);
}

void ImageFileTest::failures_name_the_entry()
{
    QFETCH(int, index);
    const FailureCase& failure = failure_cases()[std::size_t(index)];
    const QString path = work_.filePath(QStringLiteral("entry %1.png").arg(index));
    failure.make(path);
    const QString report = failure_of(path);
    // A file of several pages names the page too: "Cannot read page 2 of '...' as an image: ".
    const QRegularExpression heading(QStringLiteral("^Cannot read (page [0-9]+ of )?'%1' as an image: ")
                                         .arg(QRegularExpression::escape(path)));
    QVERIFY2(heading.match(report).hasMatch(), qPrintable(report));
    QVERIFY2(report.contains(QLatin1String(failure.reason)), qPrintable(report));
}

void ImageFileTest::readable_images_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pages");
    QTest::newRow("PNG") << "a.png" << 1;
    QTest::newRow("JPEG") << "a.jpg" << 1;
    QTest::newRow("BMP") << "a.bmp" << 1;
    QTest::newRow("TIFF") << "a.tif" << 1;
    QTest::newRow("PNG without a suffix, told by content") << "png-with-no-suffix" << 1;
    QTest::newRow("one pixel") << "dot.png" << 1;
}

void ImageFileTest::readable_images()
{
    QFETCH(QString, name);
    QFETCH(int, pages);
    const QString path = work_.filePath(name);
    const QImage image = name == QLatin1String("dot.png") ? blank_image(1, 1) : text_image({QStringLiteral("text")});
    if (name.contains(QLatin1Char('.')))
        save_image(image, path);
    else
        write_file(path, png_of(image));
    const QString link = path + QStringLiteral(".link");
    QVERIFY(QFile::link(path, link));
    for (const QString& entry : {path, link}) {
        const ImageFile file = ImageFile::open(QFile::encodeName(entry).toStdString());
        QCOMPARE(file.page_count(), pages);
        int decoded = 0;
        file.for_each_page([&](Pix* pix) {
            QCOMPARE(pixGetWidth(pix), image.width());
            QCOMPARE(pixGetHeight(pix), image.height());
            ++decoded;
        });
        QCOMPARE(decoded, pages);
    }
}

void ImageFileTest::webp_pages_data()
{
    QTest::addColumn<QByteArray>("webp");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("probe");
    // At the probe, as the page shows on white: every page with an alpha channel
    // comes composed onto white.
    QTest::addColumn<QColor>("colour");
    const QSize canvas(64, 48);
    const QImage red = filled(canvas, Qt::red);
    QTest::newRow("still, lossy") << webp_of(red, false) << canvas << QPoint(30, 20) << QColor(Qt::red);
    QImage left_red = filled(canvas, Qt::transparent);
    QPainter(&left_red).fillRect(0, 0, 32, 48, Qt::red);
    QTest::newRow("still, lossless, transparent on the right") << webp_of(left_red) << canvas << QPoint(50, 20)
                                                               << QColor(Qt::white);
    // Leptonica reads no animation: the first frame is the page.
    QTest::newRow("animated, first of two frames")
        << animated_webp(canvas, {{red, {}}, {filled(canvas, Qt::blue), {}}}) << canvas << QPoint(30, 20)
        << QColor(Qt::red);
    const QByteArray small_first = animated_webp(canvas, {{filled({20, 10}, Qt::green), {10, 8}},
                                                          {filled(canvas, Qt::blue), {}}});
    QTest::newRow("animated, small first frame, inside it") << small_first << canvas << QPoint(12, 10)
                                                            << QColor(Qt::green);
    QTest::newRow("animated, small first frame, its last pixel") << small_first << canvas << QPoint(29, 17)
                                                                 << QColor(Qt::green);
    QTest::newRow("animated, small first frame, beside it") << small_first << canvas << QPoint(30, 17)
                                                            << QColor(Qt::white);
    QTest::newRow("animated, small first frame, below it") << small_first << canvas << QPoint(29, 18)
                                                           << QColor(Qt::white);
    // As wide as the canvas and not as high: the canvas below it is clear.
    const QByteArray upper_half = animated_webp(canvas, {{filled({64, 24}, Qt::green), {}}});
    QTest::newRow("animated, first frame the canvas's width, below it") << upper_half << canvas << QPoint(30, 40)
                                                                        << QColor(Qt::white);
}

void ImageFileTest::webp_pages()
{
    QFETCH(QByteArray, webp);
    QFETCH(QSize, size);
    QFETCH(QPoint, probe);
    QFETCH(QColor, colour);
    int pages = 0;
    try {
        const ImageFile image = ImageFile::from_bytes("page.webp", std::vector<std::uint8_t>(webp.begin(), webp.end()));
        image.for_each_page([&](Pix* page) {
            ++pages;
            QCOMPARE(QSize(pixGetWidth(page), pixGetHeight(page)), size);
            QCOMPARE(pixGetSpp(page), 3);
            l_uint32 pixel = 0;
            pixGetPixel(page, probe.x(), probe.y(), &pixel);
            l_int32 red = 0;
            l_int32 green = 0;
            l_int32 blue = 0;
            extractRGBAValues(pixel, &red, &green, &blue, nullptr);
            // A lossy frame is near its colours, not at them.
            const QColor read(red, green, blue);
            const int off = std::max({std::abs(read.red() - colour.red()), std::abs(read.green() - colour.green()),
                                      std::abs(read.blue() - colour.blue())});
            QVERIFY2(off <= 8, qPrintable(read.name()));
        });
    } catch (const std::runtime_error& failure) {
        QFAIL(failure.what());
    }
    QCOMPARE(pages, 1);
}

namespace {

ImageFile image_of(const QByteArray& bytes)
{
    return ImageFile::from_bytes("image", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// How far apart two grey images are, on average over their pixels.
double mean_difference(const QImage& page, const QImage& expected)
{
    const QImage grey = expected.convertToFormat(QImage::Format_Grayscale8);
    qint64 sum = 0;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            sum += std::abs(int(grey.constScanLine(y)[x]) - int(page.constScanLine(y)[x]));
    return double(sum) / double(grey.width() * grey.height());
}

// The threads of this process, counted in /proc/self/task with nothing but
// system calls, so that a signal handler may count them.
int threads_now()
{
    const int folder = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder == -1)
        return -1;
    int threads = 0;
    char entries[4096];
    for (long read; (read = ::syscall(SYS_getdents64, folder, entries, sizeof entries)) > 0;)
        for (long at = 0; at < read;) {
            unsigned short length = 0;
            std::memcpy(&length, entries + at + 16, sizeof length);  // d_reclen, after d_ino and d_off
            threads += entries[at + 19] != '.';                      // d_name, after d_type
            at += length;
        }
    ::close(folder);
    return threads;
}

volatile sig_atomic_t most_threads = 0;
volatile sig_atomic_t thread_samples = 0;

void count_threads(int)
{
    const int threads = threads_now();
    if (threads > most_threads)
        most_threads = threads;
    thread_samples = thread_samples + 1;
}

// Counts the threads every 200 microseconds for as long as it lives: a timer's
// signal interrupts the decoding thread itself, and no thread is started to watch.
class ThreadSampling {
public:
    ThreadSampling()
    {
        most_threads = 0;
        thread_samples = 0;
        struct sigaction action {};
        action.sa_handler = count_threads;
        action.sa_flags = SA_RESTART;
        sigaction(SIGALRM, &action, &saved_);
        const itimerval every{{0, 200}, {0, 200}};
        setitimer(ITIMER_REAL, &every, nullptr);
    }
    ~ThreadSampling()
    {
        const itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &saved_, nullptr);
    }
    ThreadSampling(const ThreadSampling&) = delete;
    ThreadSampling& operator=(const ThreadSampling&) = delete;

private:
    struct sigaction saved_ {};
};

// Leptonica's allocations of at least a page's bytes while it lives.
std::size_t large_allocation_floor = 0;
int large_allocations = 0;

void* counting_allocate(std::size_t bytes)
{
    large_allocations += bytes >= large_allocation_floor;
    return std::malloc(bytes);
}

void plain_release(void* memory)
{
    std::free(memory);
}

class LargeAllocationCount {
public:
    explicit LargeAllocationCount(std::size_t floor)
    {
        large_allocation_floor = floor;
        large_allocations = 0;
        setPixMemoryManager(counting_allocate, plain_release);
    }
    ~LargeAllocationCount() { setPixMemoryManager(std::malloc, plain_release); }
    LargeAllocationCount(const LargeAllocationCount&) = delete;
    LargeAllocationCount& operator=(const LargeAllocationCount&) = delete;
};

// The colour of a pixel of a page in colour, or of one with a colour map.
QColor colour_at(Pix* page, int x, int y)
{
    l_uint32 pixel = 0;
    pixGetPixel(page, x, y, &pixel);
    l_int32 red = 0;
    l_int32 green = 0;
    l_int32 blue = 0;
    if (PIXCMAP* colours = pixGetColormap(page))
        pixcmapGetColor(colours, l_int32(pixel), &red, &green, &blue);
    else
        extractRGBValues(pixel, &red, &green, &blue);
    return QColor(red, green, blue);
}

QImage heif_page_image()
{
    return text_image({QStringLiteral("Phones save HEIC,"), QStringLiteral("browsers AVIF.")});
}

}  // namespace

void ImageFileTest::heif_images_show_as_viewers_show_them_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("shown");
    const QImage shown = heif_page_image();
    const HeifEncoding av1{.codec = HeifCodec::av1};
    QTest::newRow("HEIC") << heif_encoded(shown) << shown;
    QTest::newRow("AVIF") << heif_encoded(shown, av1) << shown;
    QTest::newRow("HEIC at 10 bits") << heif_encoded(shown, {.bits = 10}) << shown;
    QTest::newRow("HEIC at 12 bits") << heif_encoded(shown, {.bits = 12}) << shown;
    QTest::newRow("HEIC in grey") << heif_encoded(shown, {.grey = true}) << shown;
    QTest::newRow("AVIF in grey") << heif_encoded(shown, {.codec = HeifCodec::av1, .grey = true}) << shown;
    const QImage odd = shown.copy(0, 0, shown.width() | 1, shown.height() | 1);
    QTest::newRow("HEIC of odd sides, cropped by clap") << heif_encoded(odd) << odd;
    QTest::newRow("HEIC in tiles of 64 x 64, as phones store theirs of 512") << heif_tiled(shown, 64) << shown;
    QTest::newRow("AVIF in tiles of 64 x 64") << heif_tiled(shown, 64, av1) << shown;
    for (int orientation = 2; orientation <= 8; ++orientation)
        QTest::addRow("HEIC stored for orientation %d, shown by irot and imir", orientation)
            << heif_encoded(shown, {.orientation = orientation}) << shown;
    QTest::newRow("AVIF stored for orientation 6") << heif_encoded(shown, {.codec = HeifCodec::av1, .orientation = 6})
                                                   << shown;
    // The transforms are the file's word: an EXIF orientation beside them is not applied again.
    QTest::newRow("HEIC with EXIF orientation 6 and no transform")
        << heif_encoded(shown, {.exif = exif_tiff_with_orientation(6, false)}) << shown;
    QTest::newRow("HEIC shown by orientation 8, with EXIF orientation 3")
        << heif_encoded(shown, {.orientation = 8, .exif = exif_tiff_with_orientation(3, false)}) << shown;
    // A grid cropped, then turned a quarter anticlockwise, in the order MIAF writes them.
    const QSize crop(shown.width() - 40, shown.height() - 20);
    const QImage cropped = shown.copy(20, 10, crop.width(), crop.height());
    QTest::newRow("HEIC grid with clap and irot")
        << heif_grid({coded_picture(heif_encoded(shown), shown.size())}, 1, 1, shown.size(), {},
                     {clap_box(crop), irot_box(1)})
        << cropped.transformed(QTransform().rotate(-90));
    QByteArray under_heic_brand = heif_encoded(shown, av1);
    under_heic_brand.replace(8, 4, "heic");
    QTest::newRow("AVIF content under a heic brand") << under_heic_brand << shown;
    QByteArray under_miaf_brand = heif_encoded(shown);
    under_miaf_brand.replace(8, 4, "miaf");  // the major brand; heic and mif1 stay compatible ones
    QTest::newRow("HEIC under a major brand of miaf") << under_miaf_brand << shown;
    // Sizes that the file declares wrongly or not at all: libheif decodes
    // the coded picture as it is.
    // Of even sides, that the coded picture has no margin to crop.
    const QImage even = shown.copy(0, 0, shown.width() & ~1, shown.height() & ~1);
    const CodedPicture page = coded_picture(heif_encoded(even), even.size());
    QTest::newRow("HEIC without an ispe") << heif_single(page, no_ispe) << even;
    QTest::newRow("HEIC of an ispe of 0 x 0") << heif_single(page, {0, 0}) << even;
    QTest::newRow("HEIC declaring 30000 x 30000") << heif_single(page, {30000, 30000}) << even;
    const auto white = [](QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    };
    QTest::newRow("HEIC coding 2048 x 64 declared as 64 x 64")
        << heif_single(blank_picture({2048, 64}), {64, 64}) << white({2048, 64});
    QTest::newRow("HEIC coding 2048 x 2048 declared as 64 x 64")
        << heif_single(blank_picture({2048, 2048}), {64, 64}) << white({2048, 2048});
    QTest::newRow("AVIF coding 2048 x 2048 declared as 64 x 64")
        << heif_single(blank_picture({2048, 2048}, HeifCodec::av1), {64, 64}) << white({2048, 2048});
    QTest::newRow("HEIC grid on a canvas of 128 x 128 declared as 64 x 64")
        << heif_grid({blank_picture({64, 64})}, 2, 2, {128, 128}, {64, 64}) << white({128, 128});
    QTest::newRow("HEIC cropped by a clean aperture of 2147483647 x 2147483647")
        << heif_single(page, {}, {clap_box(QSize(2147483647, 2147483647))}) << even;
    QTest::newRow("HEIC of 59 identity transforms in a chain") << heif_identity_chain(page, 59) << even;
    QTest::newRow("HEIC of 256 identity transforms in a chain") << heif_identity_chain(page, 256) << even;
    // libheif would show the 64 x 64 thumbnail.
    QTest::newRow("HEIC whose primary item is the thumbnail of its image")
        << heif_primary_thumbnail(page, blank_picture({64, 64})) << even;
    // libheif takes a chain of thumbnails whose items follow one another in order.
    QTest::newRow("HEIC whose primary item is the thumbnail of a thumbnail of its image")
        << heif_thumbnail_chain({blank_picture({64, 64}), blank_picture({256, 256}), page}) << even;
    // Coded in ways the decoders must follow to the end of the first picture:
    // a picture in slices, AV1's 4:2:2.
    const QImage tall = text_image({QStringLiteral("A picture coded"), QStringLiteral("in four slices,"),
                                    QStringLiteral("each a band"), QStringLiteral("of its rows")});
    // x265 without a pool of threads (as where it finds no processors, with
    // no /sys mounted) writes the whole picture into the first slice and
    // three empty ones after it, which no decoder reads as the picture.
    QTest::newRow("HEIC of a picture in 4 slices")
        << heif_encoded(tall, {.parameters = {{"x265:slices", "4"}, {"x265:pools", "1"}}}) << tall;
    QImage coloured = shown.convertToFormat(QImage::Format_RGB32);
    QPainter(&coloured).fillRect(0, coloured.height() / 2, coloured.width(), coloured.height() / 2, QColor(200, 220, 250));
    QTest::newRow("AVIF in 4:2:2")
        << heif_encoded(coloured, {.codec = HeifCodec::av1, .parameters = {{"chroma", "422"}}}) << coloured;
    QTest::newRow("HEIC grid of 64 x 64 tiles of 64 x 64")
        << heif_grid({blank_picture({64, 64})}, 64, 64, {4096, 4096}) << white({4096, 4096});
}

void ImageFileTest::heif_images_show_as_viewers_show_them()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, shown);
    QImage page;
    try {
        page = decoded_page(image_of(bytes));
    } catch (const std::runtime_error& failure) {
        QFAIL(failure.what());
    }
    QCOMPARE(page.size(), shown.size());
    // Lossy coding moves the grey of the glyphs' edges by a little; a page
    // turned or mirrored the wrong way differs by 10 and more.
    const double difference = mean_difference(page, shown);
    QVERIFY2(difference < 2.0, qPrintable(QStringLiteral("mean difference %1").arg(difference)));
}

void ImageFileTest::heif_decoding_starts_no_thread_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Large enough for a decode to last some milliseconds.
    QImage photo(2400, 1600, QImage::Format_RGB32);
    photo.fill(Qt::white);
    QPainter(&photo).drawImage(100, 100, heif_page_image());
    const HeifEncoding av1{.codec = HeifCodec::av1};
    QTest::newRow("HEIC") << heif_encoded(photo);
    QTest::newRow("HEIC in tiles of 512") << heif_tiled(photo, 512);
    QTest::newRow("HEIC with alpha") << heif_encoded(photo, {.alpha = true});
    QTest::newRow("HEIC at 10 bits") << heif_encoded(photo, {.bits = 10});
    QTest::newRow("AVIF") << heif_encoded(photo, av1);
    QTest::newRow("AVIF in tiles of 512") << heif_tiled(photo, 512, av1);
    QTest::newRow("AVIF with alpha") << heif_encoded(photo, {.codec = HeifCodec::av1, .alpha = true});
}

void ImageFileTest::heif_decoding_starts_no_thread()
{
    // libde265 and dav1d start worker threads of their own where libheif's
    // decoders let them (2 and 16 threads in all on 15 cores), and libheif
    // decodes a grid's tiles on 4.
    QFETCH(QByteArray, bytes);
    const ImageFile image = image_of(bytes);
    const int before = threads_now();
    int pages = 0;
    {
        const ThreadSampling sampling;
        image.for_each_page([&](Pix*) { ++pages; });
    }
    qInfo("%d threads before the decode, at most %d during it (%d samples)", before, int(most_threads),
          int(thread_samples));
    QCOMPARE(pages, 1);
    QVERIFY2(thread_samples >= 5, "the decode was over before it could be watched");
    QCOMPARE(int(most_threads), before);
}

void ImageFileTest::transparent_pages_are_composed_onto_white_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("source");  // what was coded
    // What a sample may be off by: HEIF's lossless coding is of YCbCr, converted from RGB and back.
    QTest::addColumn<int>("tolerance");
    // The page's allocations of its size in 32 bits or more: only the page
    // decoded, composed in place (a GIF's 1-bit page is smaller).
    QTest::addColumn<int>("page_allocations");
    // Every alpha value over colours from light to dark.
    QImage graded(256, 64, QImage::Format_ARGB32);
    for (int y = 0; y < graded.height(); ++y)
        for (int x = 0; x < graded.width(); ++x)
            graded.setPixel(x, y, qRgba(4 * y, 255 - 4 * y, 128, x));
    QImage opaque(graded.size(), QImage::Format_ARGB32);
    opaque.fill(QColor(200, 100, 0, 255));
    for (const auto& [image, kind] : {std::pair{graded, ""}, std::pair{opaque, ", opaque everywhere"}})
        for (const EncodedImage& encoded : in_formats_with_alpha(image)) {
            const bool heif = encoded.format == QLatin1String("HEIC") || encoded.format == QLatin1String("AVIF");
            QTest::newRow(qPrintable(encoded.format + QLatin1String(kind))) << encoded.bytes << image << (heif ? 4 : 0)
                                                                            << 1;
        }
    QTest::newRow("PNG without alpha") << png_of(opaque.convertToFormat(QImage::Format_RGB32)) << opaque << 0 << 1;
    // Colours stored multiplied by their alpha, undone before the page is
    // composed: grey 100 at alpha 128 is stored as 50 and shows as 177.
    QImage grey_half_clear(64, 64, QImage::Format_ARGB32);
    grey_half_clear.fill(QColor(100, 100, 100, 128));
    const HeifEncoding premultiplied{.alpha = true, .premultiplied = true, .lossless = true};
    QTest::newRow("HEIC premultiplied, grey 100 at alpha 128")
        << heif_encoded(grey_half_clear, premultiplied) << grey_half_clear << 0 << 1;
    // White wherever it is not clear: blank on white, whatever its alpha.
    QImage white_ink = as_text_layer(text_image({QStringLiteral("ink")}));
    for (int y = 0; y < white_ink.height(); ++y)
        for (int x = 0; x < white_ink.width(); ++x)
            white_ink.setPixel(x, y, qRgba(255, 255, 255, qAlpha(white_ink.pixel(x, y))));
    QTest::newRow("HEIC premultiplied, its colour its alpha") << heif_encoded(white_ink, premultiplied) << white_ink << 1 << 1;
    // libheif pastes the tile's alpha into the canvas, and leaves its 'prem' behind.
    QTest::newRow("HEIC grid of a premultiplied tile, its colour its alpha")
        << heif_grid_with_alpha({white_ink}, {true}) << white_ink << 1 << 1;
    // Nor does it make the canvas premultiplied where one tile is: the other's
    // grey 100 at alpha 128 shows as 177, not as 227.
    QImage opaque_then_half_clear(128, 64, QImage::Format_ARGB32);
    opaque_then_half_clear.fill(QColor(100, 100, 100, 128));
    QPainter(&opaque_then_half_clear).fillRect(0, 0, 64, 64, QColor(100, 100, 100));
    QTest::newRow("HEIC grid of an opaque premultiplied tile and a tile half clear")
        << heif_grid_with_alpha({opaque_then_half_clear.copy(0, 0, 64, 64), opaque_then_half_clear.copy(64, 0, 64, 64)},
                                {true, false})
        << opaque_then_half_clear << 1 << 1;
    // Black ink on a ground of transparent black: Leptonica reads a GIF's
    // palette without its transparency, and the page as black.
    const QImage ink_on_clear_black = with_matted_edges(as_text_layer(text_image({QStringLiteral("ink")})));
    for (const EncodedImage& encoded : in_palette_formats_with_transparency(ink_on_clear_black))
        QTest::newRow(qPrintable(encoded.format + QLatin1String(", black ink on transparent black")))
            << encoded.bytes << ink_on_clear_black << 0 << (encoded.format == QLatin1String("GIF") ? 0 : 1);
    // A colour of the palette partly transparent, pure red at alpha 128,
    // which Leptonica reads into a page of colour and alpha.
    QImage red_half_clear(64, 64, QImage::Format_ARGB32);
    red_half_clear.fill(QColor(255, 0, 0, 128));
    QPainter(&red_half_clear).fillRect(0, 0, 32, 64, QColor(0, 0, 255));
    QTest::newRow("colour-mapped PNG, pure red at alpha 128 beside opaque blue")
        << colour_mapped_png(red_half_clear) << red_half_clear << 0 << 1;
    // Of those two colours alone: Leptonica's page of a GIF is of one bit.
    QImage two_blacks = ink_on_clear_black;
    for (int y = 0; y < two_blacks.height(); ++y)
        for (int x = 0; x < two_blacks.width(); ++x)
            two_blacks.setPixel(x, y, qRgba(0, 0, 0, qAlpha(two_blacks.pixel(x, y))));
    QTest::newRow("GIF of two colours, black ink on transparent black")
        << in_palette_formats_with_transparency(two_blacks).front().bytes << two_blacks << 0 << 0;
}

void ImageFileTest::transparent_pages_are_composed_onto_white()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, source);
    QFETCH(int, tolerance);
    QFETCH(int, page_allocations);
    // What the engine makes of a PNG with alpha itself (pixRemoveAlpha), from the pixels that were coded.
    const QByteArray source_png = png_of(source);
    const PixPtr source_pix(
        pixReadMem(reinterpret_cast<const l_uint8*>(source_png.constData()), std::size_t(source_png.size())));
    const PixPtr on_white(pixRemoveAlpha(source_pix.get()));

    int pages = 0;
    const LargeAllocationCount allocations(std::size_t(source.width()) * std::size_t(source.height()) * 4);
    image_of(bytes).for_each_page([&](Pix* page) {
        ++pages;
        // No alpha left: 3 samples, or a colour map opaque everywhere.
        l_int32 opaque_colours = 1;
        if (PIXCMAP* colours = pixGetColormap(page))
            pixcmapIsOpaque(colours, &opaque_colours);
        QCOMPARE(pixGetSpp(page), pixGetColormap(page) ? 1 : 3);
        QVERIFY(opaque_colours);
        QCOMPARE(pixGetWidth(page), source.width());
        QCOMPARE(pixGetHeight(page), source.height());
        int farthest = 0;
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                const QColor got = colour_at(page, x, y);
                const QColor wanted = colour_at(on_white.get(), x, y);
                farthest = std::max({farthest, std::abs(got.red() - wanted.red()),
                                     std::abs(got.green() - wanted.green()), std::abs(got.blue() - wanted.blue())});
            }
        QVERIFY2(farthest <= tolerance, qPrintable(QStringLiteral("a sample %1 off").arg(farthest)));
    });
    QCOMPARE(pages, 1);
    // The page decoded and nothing more: composed in place, and an opaque one left alone.
    QCOMPARE(large_allocations, page_allocations);
}

void ImageFileTest::colour_maps_are_composed_onto_white_data()
{
    // A colour of a page's map, with its alpha. Of the files that are read,
    // only a GIF gives its map an alpha, and only of 0.
    QTest::addColumn<QColor>("colour");
    QTest::newRow("pure red at alpha 128") << QColor(255, 0, 0, 128);
    QTest::newRow("pure blue at alpha 128") << QColor(0, 0, 255, 128);
    QTest::newRow("grey 100 at alpha 0") << QColor(100, 100, 100, 0);
    QTest::newRow("opaque green") << QColor(0, 255, 0);
}

void ImageFileTest::colour_maps_are_composed_onto_white()
{
    QFETCH(QColor, colour);
    // What the engine makes of a pixel of that colour and alpha (pixRemoveAlpha).
    const PixPtr pixel(pixCreate(1, 1, 32));
    pixSetSpp(pixel.get(), 4);
    composeRGBAPixel(colour.red(), colour.green(), colour.blue(), colour.alpha(), pixGetData(pixel.get()));
    const PixPtr pixel_on_white(pixRemoveAlpha(pixel.get()));
    const QColor on_white = colour_at(pixel_on_white.get(), 0, 0);

    const PixPtr page(pixCreate(4, 4, 8));
    PIXCMAP* colours = pixcmapCreate(8);
    pixcmapAddRGBA(colours, colour.red(), colour.green(), colour.blue(), colour.alpha());
    pixSetColormap(page.get(), colours);
    compose_on_white(page.get());
    QCOMPARE(pixGetColormap(page.get()), colours);
    l_int32 red = 0;
    l_int32 green = 0;
    l_int32 blue = 0;
    l_int32 alpha = 0;
    pixcmapGetRGBA(colours, 0, &red, &green, &blue, &alpha);
    QCOMPARE(QColor(red, green, blue), on_white);
    QCOMPARE(alpha, 255);
}

void ImageFileTest::pages_are_decoded_in_order_data()
{
    QTest::addColumn<QByteArray>("tiff");
    QTest::addColumn<std::vector<int>>("widths");
    const QString scratch = work_.filePath(QStringLiteral("pages"));
    save_multipage_tiff({blank_image(100, 50), blank_image(200, 60), blank_image(300, 70)}, scratch + ".tif");
    QTest::newRow("three pages") << file_bytes(scratch + ".tif") << std::vector<int>{100, 200, 300};
    // Scanners and Macs write big-endian files.
    QTest::newRow("big-endian") << two_page_tiff(scratch, "wb") << std::vector<int>{100, 200};
    QTest::newRow("BigTIFF") << two_page_tiff(scratch, "w8") << std::vector<int>{100, 200};
    QTest::newRow("big-endian BigTIFF") << two_page_tiff(scratch, "w8b") << std::vector<int>{100, 200};
    // A chain that breaks after its last readable page keeps the pages before.
    const QByteArray tiff = two_page_tiff(scratch);
    const qsizetype last_link = tiff_link_positions(tiff).back();
    QByteArray past_the_end = tiff;
    put_little_endian(past_the_end, last_link, quint32(tiff.size()) + 1000);
    QTest::newRow("last page linking past the end") << past_the_end << std::vector<int>{100, 200};
    QByteArray into_the_header = tiff;
    put_little_endian(into_the_header, last_link, 5);
    QTest::newRow("last page linking to 5") << into_the_header << std::vector<int>{100, 200};
    QByteArray to_the_end = tiff;
    put_little_endian(to_the_end, last_link, quint32(tiff.size()));
    QTest::newRow("last page linking to the end of the file") << to_the_end << std::vector<int>{100, 200};
    // libtiff, finding the strip's byte count past the end of the file, counts
    // the strip to the end instead, and learns where that is by seeking there.
    save_multipage_tiff({blank_image(300, 70).convertToFormat(QImage::Format_Mono)}, scratch + "-strip.tif", "w",
                        COMPRESSION_NONE);
    QByteArray strip_past_the_end = file_bytes(scratch + "-strip.tif");
    const qsizetype strip_bytes = tiff_value_position(strip_past_the_end, TIFFTAG_STRIPBYTECOUNTS);
    put_little_endian(strip_past_the_end, strip_bytes, quint32(strip_past_the_end.size()) + 100000);
    QTest::newRow("one-bit strip counted past the end of the file") << strip_past_the_end << std::vector<int>{300};
    // At a value of the first directory that reads as a count of 3 entries:
    // libtiff finds no page there.
    QByteArray inside_the_first = tiff;
    put_little_endian(inside_the_first, tiff_link_positions(tiff)[1],
                      quint32(tiff_value_position(tiff, TIFFTAG_SAMPLESPERPIXEL)));
    QTest::newRow("second directory inside the first") << inside_the_first << std::vector<int>{100};
    // A chain damaged after whole pages keeps them, as a download cut short
    // keeps the pages before the cut: libtiff writes each directory after
    // its page's data and before the values it points to.
    const QByteArray three_pages = file_bytes(scratch + ".tif");
    QTest::newRow("third directory cut short") << three_pages.chopped(100) << std::vector<int>{100, 200};
    QByteArray loop = tiff;
    put_little_endian(loop, last_link, little_endian_link(tiff, 4));
    QTest::newRow("last page linking back to the first") << loop << std::vector<int>{100, 200};
    // A bilevel scan in G4, whose directory holds all its values: its last
    // bytes are the link to the next directory.
    save_multipage_tiff({blank_image(300, 70).convertToFormat(QImage::Format_Mono)}, scratch + "-g4.tif", "w",
                        COMPRESSION_CCITTFAX4);
    const QByteArray g4 = file_bytes(scratch + "-g4.tif");
    QCOMPARE(tiff_link_positions(g4).back() + 4, g4.size());
    QTest::newRow("G4 page missing its last byte") << g4.chopped(1) << std::vector<int>{300};
    QTest::newRow("G4 page missing its link") << g4.chopped(4) << std::vector<int>{300};
    // Pages in tiles, each page followed by its copies at smaller sizes
    // (reduced-resolution subfiles), as an archive keeps a scan at six sizes:
    // the copies are no pages.
    save_tiff({blank_image(100, 50), blank_image(200, 60)}, scratch + "-pyramid.tif",
              {.tile_side = 16, .reduced_copies = 5});
    QTest::newRow("two pages in tiles, each at six sizes") << file_bytes(scratch + "-pyramid.tif")
                                                          << std::vector<int>{100, 200};
    save_tiff({blank_image(100, 50)}, scratch + "-copies.tif", {.reduced_copies = 2});
    QTest::newRow("one page in strips at three sizes") << file_bytes(scratch + "-copies.tif") << std::vector<int>{100};
    // Every directory a reduced copy, the first by its planar configuration
    // (contiguous, the default) made a subfile type: nothing else is the page.
    QByteArray all_reduced = file_bytes(scratch + "-copies.tif");
    const qsizetype planar = tiff_value_position(all_reduced, TIFFTAG_PLANARCONFIG);
    put_little_endian(all_reduced, planar - 8, TIFFTAG_SUBFILETYPE, 2);
    put_little_endian(all_reduced, planar - 6, TIFF_LONG, 2);
    put_little_endian(all_reduced, planar, FILETYPE_REDUCEDIMAGE);
    QTest::newRow("one page in strips at three sizes, all marked reduced") << all_reduced
                                                                         << std::vector<int>{100, 50, 25};
}

void ImageFileTest::pages_are_decoded_in_order()
{
    QFETCH(QByteArray, tiff);
    QFETCH(std::vector<int>, widths);
    const QString path = work_.filePath(QStringLiteral("pages.tif"));
    write_file(path, tiff);
    std::vector<std::vector<int>> passes;
    try {
        const ImageFile file = ImageFile::open(QFile::encodeName(path).toStdString());
        // Twice: decoding leaves the file as it found it.
        for (int pass = 0; pass < 2; ++pass) {
            passes.emplace_back();
            file.for_each_page([&](Pix* pix) { passes.back().push_back(pixGetWidth(pix)); });
        }
    } catch (const std::runtime_error& failure) {
        QFAIL(failure.what());
    }
    QCOMPARE(passes, (std::vector<std::vector<int>>{widths, widths}));
    QCOMPARE(file_bytes(path), tiff);
}

namespace {

// The one page of the TIFF at `path`, as decoded.
PixPtr decoded_tiff_page(const QString& path)
{
    PixPtr copy;
    try {
        ImageFile::open(QFile::encodeName(path).toStdString()).for_each_page([&](Pix* page) {
            copy.reset(pixCopy(nullptr, page));
        });
    } catch (const std::runtime_error& failure) {
        fail_current_row(QString::fromUtf8(failure.what()));
    }
    return copy;
}

// The largest difference of a sample of two pages of the same sides and depth.
int farthest_sample(Pix* page, Pix* expected)
{
    const PixPtr got(pixConvertTo32(page));
    const PixPtr wanted(pixConvertTo32(expected));
    int farthest = 0;
    for (l_int32 y = 0; y < pixGetHeight(got.get()); ++y)
        for (l_int32 x = 0; x < pixGetWidth(got.get()); ++x) {
            l_int32 red[2], green[2], blue[2];
            l_uint32 pixel = 0;
            pixGetPixel(got.get(), x, y, &pixel);
            extractRGBValues(pixel, &red[0], &green[0], &blue[0]);
            pixGetPixel(wanted.get(), x, y, &pixel);
            extractRGBValues(pixel, &red[1], &green[1], &blue[1]);
            farthest = std::max({farthest, std::abs(red[0] - red[1]), std::abs(green[0] - green[1]),
                                 std::abs(blue[0] - blue[1])});
        }
    return farthest;
}

}  // namespace

void ImageFileTest::tiled_pages_decode_as_their_strips_data()
{
    QTest::addColumn<QImage>("page");
    QTest::addColumn<int>("compression");
    QTest::addColumn<int>("tile_side");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("grey_and_alpha");
    QTest::addColumn<QByteArray>("mode");
    // What a sample may be off by: JPEG codes each tile on its own.
    QTest::addColumn<int>("tolerance");
    // Colours and alpha in every shade, and text: 150 x 70, so that the
    // tiles at the right and bottom edges pass the page's edge.
    QImage page(150, 70, QImage::Format_ARGB32);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            page.setPixel(x, y, qRgba(x * 255 / 149, y * 255 / 69, (x + y) % 256, 255 - (x * 3 + y) % 256));
    {
        QPainter painter(&page);
        painter.drawImage(4, 4, text_image({QStringLiteral("Tiles")}, english_font, 30));
    }
    const QImage opaque = page.convertToFormat(QImage::Format_RGB32);
    const QImage mono = opaque.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::ThresholdDither);
    const QImage grey = opaque.convertToFormat(QImage::Format_Grayscale8);
    const QImage grey16 = opaque.convertToFormat(QImage::Format_Grayscale16);
    const QImage palette = opaque.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    const QImage rgba64 = page.convertToFormat(QImage::Format_RGBA64);
    const QByteArray little("w");
    QTest::newRow("bilevel, G4") << mono << int(COMPRESSION_CCITTFAX4) << 32 << 1 << false << little << 0;
    QTest::newRow("bilevel, in tiles of 16") << mono << int(COMPRESSION_NONE) << 16 << 1 << false << little << 0;
    QTest::newRow("bilevel, LZW, turned by orientation 6") << mono << int(COMPRESSION_LZW) << 32 << 6 << false
                                                           << little << 0;
    QTest::newRow("grey, LZW") << grey << int(COMPRESSION_LZW) << 32 << 1 << false << little << 0;
    QTest::newRow("grey, in tiles larger than the page") << grey << int(COMPRESSION_ADOBE_DEFLATE) << 256 << 1
                                                         << false << little << 0;
    QTest::newRow("grey, JPEG") << grey << int(COMPRESSION_JPEG) << 64 << 1 << false << little << 24;
    QTest::newRow("grey at 16 bits, Deflate") << grey16 << int(COMPRESSION_ADOBE_DEFLATE) << 32 << 1 << false
                                              << little << 0;
    QTest::newRow("grey at 16 bits, big-endian") << grey16 << int(COMPRESSION_NONE) << 32 << 1 << false
                                                 << QByteArray("wb") << 0;
    QTest::newRow("palette, LZW") << palette << int(COMPRESSION_LZW) << 32 << 1 << false << little << 0;
    QTest::newRow("RGB, LZW") << opaque << int(COMPRESSION_LZW) << 32 << 1 << false << little << 0;
    QTest::newRow("RGB, Deflate, turned by orientation 5") << opaque << int(COMPRESSION_ADOBE_DEFLATE) << 32 << 5
                                                           << false << little << 0;
    QTest::newRow("RGB, JPEG in YCbCr") << opaque << int(COMPRESSION_JPEG) << 64 << 1 << false << little << 24;
    QTest::newRow("RGB and alpha, Deflate") << page << int(COMPRESSION_ADOBE_DEFLATE) << 32 << 1 << false << little
                                            << 0;
    QTest::newRow("RGB and alpha at 16 bits, LZW") << rgba64 << int(COMPRESSION_LZW) << 32 << 1 << false << little
                                                   << 0;
    QTest::newRow("grey and alpha, Deflate") << page << int(COMPRESSION_ADOBE_DEFLATE) << 32 << 1 << true << little
                                             << 0;
    QTest::newRow("grey and alpha, BigTIFF") << page << int(COMPRESSION_LZW) << 32 << 1 << true << QByteArray("w8")
                                             << 0;
}

void ImageFileTest::tiled_pages_decode_as_their_strips()
{
    // The control: the same page in strips, which Leptonica decodes.
    QFETCH(QImage, page);
    QFETCH(int, compression);
    QFETCH(int, tile_side);
    QFETCH(int, orientation);
    QFETCH(bool, grey_and_alpha);
    QFETCH(QByteArray, mode);
    QFETCH(int, tolerance);
    TiffLayout layout{.compression = std::uint16_t(compression), .orientation = orientation,
                      .grey_and_alpha = grey_and_alpha, .resolution = 300};
    const QString striped = work_.filePath(QStringLiteral("striped.tif"));
    save_tiff({page}, striped, layout, mode.constData());
    layout.tile_side = tile_side;
    const QString tiled = work_.filePath(QStringLiteral("tiled.tif"));
    save_tiff({page}, tiled, layout, mode.constData());
    const PixPtr expected = decoded_tiff_page(striped);
    const PixPtr got = decoded_tiff_page(tiled);
    QVERIFY(expected && got);
    QCOMPARE(pixGetWidth(got.get()), pixGetWidth(expected.get()));
    QCOMPARE(pixGetHeight(got.get()), pixGetHeight(expected.get()));
    QCOMPARE(pixGetDepth(got.get()), pixGetDepth(expected.get()));
    QCOMPARE(pixGetSpp(got.get()), pixGetSpp(expected.get()));
    QCOMPARE(pixGetColormap(got.get()) != nullptr, pixGetColormap(expected.get()) != nullptr);
    QCOMPARE(pixGetXRes(got.get()), 300);
    QCOMPARE(pixGetYRes(got.get()), pixGetYRes(expected.get()));
    if (tolerance == 0) {
        l_int32 same = 0;
        QCOMPARE(pixEqual(got.get(), expected.get(), &same), 0);
        QVERIFY(same);
    } else {
        QVERIFY(farthest_sample(got.get(), expected.get()) <= tolerance);
    }
}

void ImageFileTest::png_text_chunks_are_dropped_data()
{
    QTest::addColumn<QByteArray>("described");
    QTest::addColumn<QByteArray>("png");
    const QByteArray png = png_of(text_image({QStringLiteral("text")}));
    const QByteArray comment = "Comment" + QByteArray(5, '\0') + "words";
    const QByteArray end = png.right(12);
    const QByteArray before_end = png.chopped(12) + png_chunk("tEXt", comment) + end;
    for (const char* type : {"tEXt", "zTXt", "iTXt"})
        QTest::newRow(type) << with_png_chunk(png, type, comment) << png;
    QTest::newRow("tEXt before IEND") << before_end << png;
    QTest::newRow("tEXt in the header and before IEND") << with_png_chunk(before_end, "zTXt", comment) << png;
    QTest::newRow("two text chunks in the header")
        << with_png_chunk(with_png_chunk(png, "tEXt", comment), "iTXt", comment) << png;
}

void ImageFileTest::png_text_chunks_are_dropped()
{
    // The decoded page's text is cleared later anyway: only the bytes show
    // whether the chunk went before decoding.
    QFETCH(QByteArray, described);
    QFETCH(QByteArray, png);
    std::vector<std::uint8_t> bytes(described.begin(), described.end());
    const std::optional<PngWithoutText> without_text = PngWithoutText::of(bytes.data(), bytes.size());
    QVERIFY(without_text.has_value());
    QVERIFY(without_text->moves());
    const std::span<const std::uint8_t> kept = without_text->join(bytes.data());
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(kept.data()), qsizetype(kept.size())), png);
    // The image data stays where it lies in the file: only the chunks around
    // it move, and only their pages of a mapping are copied.
    const qsizetype image_data = described.indexOf("IDAT");
    QCOMPARE(qsizetype(kept.data() - bytes.data()) + png.indexOf("IDAT"), image_data);
}

void ImageFileTest::memory_failures_are_told_apart_from_damage()
{
    // A 12000 x 9000 grey page, 103 MB decoded and as much in libpng's rows,
    // in a child process whose address space has room for 64 MB more than it holds.
    QImage page(12000, 9000, QImage::Format_Grayscale8);
    page.fill(Qt::white);
    const QString path = work_.filePath(QStringLiteral("108 MP.png"));
    QVERIFY(page.save(path));
    int channel[2];
    QVERIFY(::pipe(channel) == 0);
    const pid_t child = ::fork();
    QVERIFY(child != -1);
    if (child == 0) {
        ::close(channel[0]);
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t room = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(64) << 20);
        const rlimit limit{room, room};
        const QByteArray report = pages > 0 && ::setrlimit(RLIMIT_AS, &limit) == 0
                                      ? failure_of(path).toUtf8()
                                      : QByteArray("cannot limit the address space");
        const bool written = ::write(channel[1], report.constData(), std::size_t(report.size())) == report.size();
        ::_exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    QByteArray report;
    char buffer[4096];
    for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, count);
    ::close(channel[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QCOMPARE(QString::fromUtf8(report),
             QStringLiteral("Cannot read '%1' as an image: not enough memory for the decoded image (12000 x 9000 "
                            "pixels, 206 MB)")
                 .arg(path));
    // With the memory it needs, the same page is read.
    QCOMPARE(failure_of(path), QString());
}

void ImageFileTest::reports_name_the_page_data()
{
    QTest::addColumn<QByteArray>("tiff");
    QTest::addColumn<QString>("report");  // %1: the path
    const QString scratch = work_.filePath(QStringLiteral("named"));
    const QByteArray two_pages = two_page_tiff(scratch);
    const QString unsupported = QStringLiteral("unsupported compression (number 12345)");
    QTest::newRow("second of two pages") << with_tiff_compression(two_pages, 12345, 1)
                                         << "Cannot read page 2 of '%1' as an image: " + unsupported;
    QTest::newRow("first of two pages") << with_tiff_compression(two_pages, 12345)
                                        << "Cannot read page 1 of '%1' as an image: " + unsupported;
    // A file of one page is the image.
    QByteArray one_page = two_pages;
    put_little_endian(one_page, tiff_link_positions(one_page)[1], 0);
    QTest::newRow("only page") << with_tiff_compression(one_page, 12345) << "Cannot read '%1' as an image: " + unsupported;
}

void ImageFileTest::reports_name_the_page()
{
    QFETCH(QByteArray, tiff);
    QFETCH(QString, report);
    const QString path = work_.filePath(QStringLiteral("named.tif"));
    write_file(path, tiff);
    QCOMPARE(failure_of(path), report.arg(path));
}

void ImageFileTest::a_turn_without_memory_is_reported()
{
    // A page of 96 MB, tagged to be turned a quarter: under an address-space
    // limit that leaves room to decode it, not to turn it.
    constexpr std::size_t page_bytes = 12000 * 8000;
    QByteArray jpeg;
    {
        QImage page(12000, 8000, QImage::Format_Grayscale8);
        page.fill(Qt::white);
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(page.save(&buffer, "JPEG"));
    }
    jpeg = with_exif(jpeg, exif_tiff_with_orientation(6, false));
    // Under the address sanitizer, the memory check's probe of the page's size
    // stays mapped in its quarantine once it is freed.
#if defined(__SANITIZE_ADDRESS__)
    constexpr std::size_t probe_kept = page_bytes;
#else
    constexpr std::size_t probe_kept = 0;
#endif
    const std::vector<std::uint8_t> bytes(jpeg.begin(), jpeg.end());
    // The pages handed over, a null one as 0 x 0, and the report.
    const auto read = [&](std::size_t headroom) {
        QStringList outcome;
        const AddressSpaceLimit limit(headroom);
        try {
            const ImageFile image = ImageFile::from_bytes("turned.jpg", bytes);
            image.for_each_page([&](Pix* pix) {
                outcome << QStringLiteral("%1 x %2").arg(pix ? pixGetWidth(pix) : 0).arg(pix ? pixGetHeight(pix) : 0);
            });
        } catch (const std::runtime_error& failure) {
            outcome << QString::fromUtf8(failure.what());
        }
        return outcome;
    };
    QCOMPARE(read(probe_kept + page_bytes + (std::size_t(32) << 20)),
             QStringList{QStringLiteral("Cannot read 'turned.jpg' as an image: there is not enough memory to turn it "
                                        "as its EXIF orientation asks")});
    // With the memory for both, it is read turned.
    QCOMPARE(read(probe_kept + 2 * page_bytes + (std::size_t(32) << 20)), QStringList{QStringLiteral("8000 x 12000")});
}

void ImageFileTest::tiled_pages_hold_their_page_and_a_tile_data()
{
    QTest::addColumn<QImage>("page");
    QTest::addColumn<qint64>("page_bytes");  // as decoded
    // Read whole, as Leptonica reads strips of colour, the page would be held
    // twice: in libtiff's raster and in the page.
    QTest::newRow("colour, 6000 x 6000") << QImage(6000, 6000, QImage::Format_RGB32) << qint64(6000) * 6000 * 4;
    QTest::newRow("grey, 12000 x 8000") << QImage(12000, 8000, QImage::Format_Grayscale8) << qint64(12000) * 8000;
}

void ImageFileTest::tiled_pages_hold_their_page_and_a_tile()
{
    // Under an address-space limit that leaves room for the page and 32 MB.
    QFETCH(QImage, page);
    QFETCH(qint64, page_bytes);
    page.fill(Qt::white);
    const QString path = work_.filePath(QStringLiteral("tiles.tif"));
    save_tiff({page}, path, {.tile_side = 256});
    // Under the address sanitizer, the memory check's probe of the page's size
    // stays mapped in its quarantine once it is freed, and so does the buffer
    // that libtiff's RGBA interface reads each tile of colour into, one a tile.
#if defined(__SANITIZE_ADDRESS__)
    const qint64 tiles = qint64((page.width() + 255) / 256) * ((page.height() + 255) / 256);
    const qint64 probe_kept = page_bytes + (page.format() == QImage::Format_RGB32 ? tiles * 256 * 256 * 4 : 0);
#else
    const qint64 probe_kept = 0;
#endif
    page = QImage();
    int pages = 0;
    try {
        const AddressSpaceLimit limit(std::size_t(probe_kept + page_bytes + (qint64(32) << 20)));
        ImageFile::open(QFile::encodeName(path).toStdString()).for_each_page([&](Pix*) { ++pages; });
    } catch (const std::runtime_error& failure) {
        QFAIL(failure.what());
    }
    QCOMPARE(pages, 1);
}

void ImageFileTest::decoded_pages_carry_no_text_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QImage image = text_image({QStringLiteral("text")});
    const QByteArray png = png_of(image);
    const QByteArray comment(60000, 'c');  // a JPEG comment holds at most 65533 bytes
    QTest::newRow("PNG tEXt") << with_png_chunk(png, "tEXt", "Comment" + QByteArray(1, '\0') + comment);
    QTest::newRow("PNG iTXt") << with_png_chunk(png, "iTXt", "Comment" + QByteArray(5, '\0') + comment);
    QTest::newRow("PNG zTXt") << with_png_chunk(png, "zTXt", "Comment" + QByteArray(2, '\0') + qCompress(comment).mid(4));
    QImage described = image;
    described.setText(QStringLiteral("Description"), QString::fromLatin1(comment));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    described.save(&buffer, "JPEG");
    QTest::newRow("JPEG comment") << jpeg;
    Pix* pix = pixReadMem(reinterpret_cast<const l_uint8*>(png.constData()), std::size_t(png.size()));
    pixSetText(pix, comment.constData());
    l_uint8* tiff = nullptr;
    std::size_t tiff_size = 0;
    pixWriteMemTiff(&tiff, &tiff_size, pix, IFF_TIFF_ZIP);
    pixDestroy(&pix);
    QTest::newRow("TIFF description") << QByteArray(reinterpret_cast<const char*>(tiff), qsizetype(tiff_size));
    lept_free(tiff);
}

void ImageFileTest::decoded_pages_carry_no_text()
{
    // Whatever text a file carries, the engine would encode it again with
    // every line image that it reads.
    QFETCH(QByteArray, bytes);
    Pix* plain = pixReadMem(reinterpret_cast<const l_uint8*>(bytes.constData()), std::size_t(bytes.size()));
    QVERIFY2(plain && pixGetText(plain) && std::strlen(pixGetText(plain)) >= 60000, "the file carries no text");
    pixDestroy(&plain);
    const ImageFile image = ImageFile::from_bytes("described", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    int pages = 0;
    image.for_each_page([&](Pix* page) {
        ++pages;
        QCOMPARE(pixGetText(page), nullptr);
    });
    QCOMPARE(pages, 1);
}

void ImageFileTest::big_bilevel_pages_are_read_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("16384 x 16384") << 16384 << 16384;
    QTest::newRow("8321 x 32260, more pixels than that") << 8321 << 32260;
    QTest::newRow("A3 at 1200 dpi, 14032 x 19843") << 14032 << 19843;
    QTest::newRow("20000 x 14000") << 20000 << 14000;
}

void ImageFileTest::big_bilevel_pages_are_read()
{
    // A page counts by its bytes: at one bit a pixel, these hold 32 to 35 MB
    // decoded, however many pixels they have.
    QFETCH(int, width);
    QFETCH(int, height);
    QImage image(width, height, QImage::Format_Mono);
    image.fill(1);
    const QString path = work_.filePath(QStringLiteral("%1x%2.png").arg(width).arg(height));
    QVERIFY(image.save(path));
    QCOMPARE(failure_of(path), QString());
}

void ImageFileTest::a_decoded_page_holds_none_of_its_file_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QByteArray>("format");
    QImage grey(4096, 4096, QImage::Format_Grayscale8);
    grey.fill(Qt::white);
    QImage colour(2048, 2048, QImage::Format_RGB888);
    colour.fill(Qt::white);
    QTest::newRow("PGM, 4096 x 4096 grey, 16 MB") << grey << QByteArray("PGM");
    QTest::newRow("BMP, 2048 x 2048 colour, 12 MB") << colour << QByteArray("BMP");
}

void ImageFileTest::a_decoded_page_holds_none_of_its_file()
{
    // Uncompressed, a file is as large as its page. Decoding reads all of its
    // mapping, whose pages count in the process's resident memory until they
    // are given back: the page would count twice while it is recognised.
    QFETCH(QImage, image);
    QFETCH(QByteArray, format);
    const QString path = work_.filePath(QStringLiteral("uncompressed"));
    QVERIFY(image.save(path, format.constData()));
    const qint64 file_kb = QFileInfo(path).size() / 1024;
    const qint64 process = QCoreApplication::applicationPid();
    const qint64 before_kb = status_field_kb(process, "RssFile");
    qint64 during_kb = -1;
    try {
        ImageFile::open(QFile::encodeName(path).toStdString()).for_each_page([&](Pix*) {
            during_kb = status_field_kb(process, "RssFile");
        });
    } catch (const std::runtime_error& failure) {
        QFAIL(failure.what());
    }
    QVERIFY(before_kb >= 0 && during_kb >= 0);
    QVERIFY2(during_kb - before_kb < file_kb / 4,
             qPrintable(QStringLiteral("%1 kB more of files resident, for a file of %2 kB").arg(during_kb - before_kb).arg(file_kb)));
}

void ImageFileTest::the_held_budget_holds_to_the_byte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<QString>("report");  // a fragment of it; empty: read
    const QString scratch = work_.filePath(QStringLiteral("budget"));
    // A TIFF is read from its file: what decoding holds is its page alone.
    // 100 x 100 pixels: 100 rows of 4 words at one bit, of 100 bytes at eight,
    // and in colour 40,000 bytes for the page and as many for its RGBA raster.
    const auto tiff = [&](QImage::Format format) {
        save_multipage_tiff({blank_image(100, 100).convertToFormat(format)}, scratch + ".tif");
        return file_bytes(scratch + ".tif");
    };
    const QString refused = QStringLiteral("the image is 100 x 100 pixels: decoding it would hold 1 MB at once");
    QTest::newRow("TIFF, one bit, at the budget") << tiff(QImage::Format_Mono) << qint64(1600) << QString();
    QTest::newRow("TIFF, one bit, a byte over") << tiff(QImage::Format_Mono) << qint64(1599) << refused;
    QTest::newRow("TIFF, grey, at the budget") << tiff(QImage::Format_Grayscale8) << qint64(10000) << QString();
    QTest::newRow("TIFF, grey, a byte over") << tiff(QImage::Format_Grayscale8) << qint64(9999) << refused;
    QTest::newRow("TIFF, colour, at the budget") << tiff(QImage::Format_RGB32) << qint64(80000) << QString();
    QTest::newRow("TIFF, colour, its raster over the budget") << tiff(QImage::Format_RGB32) << qint64(60000) << refused;
    // In tiles of 32 x 32: the page, a tile as libtiff decodes it, and a
    // piece of the page's depth that it is laid into (in colour, of 4 bytes a pixel).
    const auto tiles = [&](QImage::Format format) {
        save_tiff({blank_image(100, 100).convertToFormat(format)}, scratch + ".tif", {.tile_side = 32});
        return file_bytes(scratch + ".tif");
    };
    QTest::newRow("TIFF in tiles, one bit, at the budget") << tiles(QImage::Format_Mono) << qint64(1600 + 128 + 128)
                                                           << QString();
    QTest::newRow("TIFF in tiles, one bit, a byte over") << tiles(QImage::Format_Mono) << qint64(1855) << refused;
    QTest::newRow("TIFF in tiles, grey, at the budget") << tiles(QImage::Format_Grayscale8)
                                                        << qint64(10000 + 1024 + 1024) << QString();
    QTest::newRow("TIFF in tiles, grey, a byte over") << tiles(QImage::Format_Grayscale8) << qint64(12047) << refused;
    QTest::newRow("TIFF in tiles, colour, at the budget") << tiles(QImage::Format_RGB32)
                                                          << qint64(40000 + 3072 + 4096) << QString();
    QTest::newRow("TIFF in tiles, colour, a byte over") << tiles(QImage::Format_RGB32) << qint64(47167) << refused;
    // Leptonica makes a page of colour and alpha of grey and alpha: 40,000
    // bytes, beside the file and libpng's rows of 2 bytes a pixel.
    QByteArray header(13, '\0');
    header[3] = 100;  // width
    header[7] = 100;  // height
    header[8] = 8;    // bits a sample
    header[9] = 4;    // grey and alpha
    QByteArray rows;
    for (int row = 0; row < 100; ++row)
        rows += '\0' + QByteArray(200, '\x80');  // no filter; grey 128 at alpha 128
    const QByteArray grey_and_alpha = QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header)
                                      + png_chunk("IDAT", qCompress(rows).mid(4)) + png_chunk("IEND", {});
    QTest::newRow("PNG of grey and alpha, its page over the budget") << grey_and_alpha << qint64(39999) << refused;
    QTest::newRow("PNG of grey and alpha, within the budget") << grey_and_alpha << qint64(70000) << QString();
    // A lossy frame's alpha is decoded through a plane of 4 bytes a pixel and
    // one of a byte: 5 bytes a pixel beside the page of 4.
    QImage half_clear(100, 100, QImage::Format_ARGB32);
    half_clear.fill(QColor(200, 30, 30, 120));
    const QByteArray lossy_alpha = webp_of(half_clear, false);
    const qint64 held_beside_the_frame = 40000 + qint64(lossy_alpha.size()) + 16;
    QTest::newRow("lossy WebP with alpha, within 5 bytes a pixel")
        << lossy_alpha << held_beside_the_frame + 50000 << QString();
    QTest::newRow("lossy WebP with alpha, within 4 bytes a pixel only")
        << lossy_alpha << held_beside_the_frame + 45000 << refused;
    // What its configuration (where it holds a sequence header) and its ispe
    // declare is 64 x 64; its own parameter sets or sequence header, which the
    // decoder reads, 2048 x 2048: held to the budget that the file leaves, at
    // 11 bytes a pixel.
    const auto coding_more = [](HeifCodec codec) {
        return heif_single(with_configuration_of(blank_picture({2048, 2048}, codec), blank_picture({64, 64}, codec)),
                           {64, 64});
    };
    for (const HeifCodec codec : {HeifCodec::hevc, HeifCodec::av1}) {
        const QByteArray heif = coding_more(codec);
        const qint64 at_the_budget = qint64(2048) * 2048 * 11 + heif.size();
        const char* name = codec == HeifCodec::hevc ? "HEIC" : "AVIF";
        QTest::addRow("%s coding 2048 x 2048 in its data, at the budget", name) << heif << at_the_budget << QString();
        QTest::addRow("%s coding 2048 x 2048 in its data, a byte over", name)
            << heif << at_the_budget - 1
            << QStringLiteral("its coded picture: the image is 2048 x 2048 pixels: decoding it would hold 45 MB at "
                              "once, more than the limit of 45 MB");
    }
    // The sides that its transforms leave, named as the file is refused a
    // byte over the budget; what decoding holds is the coded picture's, at
    // least: 2048 x 2048 at 11 bytes a pixel for the one cropped to 64 x 64.
    // Its decoding holds the coded data besides, which libheif copies.
    const auto refused_as = [](QSize sides) {
        return QStringLiteral("the image is %1 x %2 pixels: decoding it would hold").arg(sides.width()).arg(sides.height());
    };
    const QByteArray cropped = heif_single(blank_picture({2048, 2048}), {}, {clap_box(QSize(64, 64))});
    const qint64 cropped_budget = qint64(2048) * 2048 * 11 + cropped.size();
    QTest::newRow("HEIC coding 2048 x 2048 cropped to 64 x 64, at the budget") << cropped << cropped_budget << QString();
    QTest::newRow("HEIC coding 2048 x 2048 cropped to 64 x 64, a byte over")
        << cropped << qint64(2048) * 2048 * 11 - 1 << refused_as({64, 64});
    const CodedPicture square = blank_picture({64, 64});
    const qint64 a_byte_over = qint64(64) * 64 * 11 - 1;
    // The offset of the crop's centre is signed: -16/1 moves it to the left.
    const QByteArray moved_left = heif_single(square, {}, {clap_box({32, 1, 32, 1, quint32(-16), 1, 0, 1})});
    QTest::newRow("HEIC cropped to 32 x 32 left of its centre, a byte over")
        << moved_left << a_byte_over << refused_as({32, 32});
    const QByteArray half_pixel = heif_single(square, {}, {clap_box({63, 2, 64, 1, 0, 1, 0, 1})});
    QTest::newRow("HEIC cropped to 31.5 x 64, a byte over") << half_pixel << a_byte_over << refused_as({32, 64});
    // The picture of 64 x 32 that libheif has x265 code is 64 x 64 (cropped by the file).
    const QByteArray half_turn = heif_single(blank_picture({128, 64}), {}, {irot_box(2)});
    QTest::newRow("HEIC of 128 x 64 turned by 180 degrees, a byte over")
        << half_turn << qint64(128) * 64 * 11 - 1 << refused_as({128, 64});
    // An image item holds one picture, or one frame: what follows it is left
    // out, here a second one and then the parameter sets or the sequence
    // header of 2048 x 2048, which would be held to the budget otherwise.
    for (const HeifCodec codec : {HeifCodec::hevc, HeifCodec::av1}) {
        const CodedPicture small = blank_picture({64, 64}, codec);
        CodedPicture two = small;
        // AV1: a frame header, of the frame that would come next.
        two.data += codec == HeifCodec::hevc ? small.data : QByteArray("\x1a\x01\0", 3);
        two.data += with_configuration_of(blank_picture({2048, 2048}, codec), small).data;
        const QByteArray heif = heif_single(two);
        QTest::addRow("%s of one picture, then another coding 2048 x 2048", codec == HeifCodec::hevc ? "HEIC" : "AVIF")
            << heif << qint64(2048) * 2048 * 11 + heif.size() - 1 << QString();
    }
}

void ImageFileTest::the_held_budget_holds_to_the_byte()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, budget);
    QFETCH(QString, report);
    const QString path = work_.filePath(QStringLiteral("budget %1").arg(QTest::currentDataTag()));
    write_file(path, bytes);
    QString failure;
    try {
        const ImageFile image = ImageFile::open(QFile::encodeName(path).toStdString(), DecodingBudget{budget});
        image.for_each_page([](Pix*) {});
    } catch (const std::runtime_error& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (report.isEmpty())
        QCOMPARE(failure, QString());
    else
        QVERIFY2(failure.contains(report), qPrintable(failure));
}

namespace {

// Bits written one field after another, as a coded header holds them.
class BitWriter {
public:
    // `value` in `bits` bits, the highest first; those past 64 are zeros.
    void put(quint64 value, int bits)
    {
        for (int bit = bits - 1; bit >= 0; --bit)
            bits_.push_back(bit < 64 && ((value >> bit) & 1));
    }
    // ue(v): an unsigned Exp-Golomb code.
    void put_unsigned_code(quint32 value)
    {
        const quint64 coded = quint64(value) + 1;
        int length = 0;
        while (coded >> (length + 1))
            ++length;
        put(0, length);
        put(coded, length + 1);
    }
    // The bits, a 1 and zeros to the byte; with `emulation_prevention`, a 3
    // after every two zero bytes that a byte of 3 or less follows, as HEVC stores them.
    QByteArray bytes(bool emulation_prevention) const
    {
        std::vector<bool> bits = bits_;
        bits.push_back(true);
        while (bits.size() % 8 != 0)
            bits.push_back(false);
        QByteArray bytes;
        int zeros = 0;
        for (std::size_t at = 0; at < bits.size(); at += 8) {
            int byte = 0;
            for (int bit = 0; bit < 8; ++bit)
                byte = byte << 1 | int(bits[at + std::size_t(bit)]);
            if (emulation_prevention && zeros >= 2 && byte <= 3) {
                bytes += '\x03';
                zeros = 0;
            }
            zeros = byte == 0 ? zeros + 1 : 0;
            bytes += char(byte);
        }
        return bytes;
    }

private:
    std::vector<bool> bits_;
};

// An HEVC sequence parameter set as far as its picture's sides, of
// `sub_layers` temporal sub-layers, those at the indices of `profiles` with a
// profile of their own and those of `levels` with a level, its chroma
// sampled as `chroma_format` says (1: 4:2:0, 2: 4:2:2, 3: 4:4:4).
QByteArray sequence_parameter_set(int width, int height, int sub_layers, const std::vector<int>& profiles = {},
                                  const std::vector<int>& levels = {}, int chroma_format = 1)
{
    BitWriter bits;
    bits.put(33 << 9 | 1, 16);       // the NAL unit header: type 33, temporal id 0 + 1
    bits.put(0, 4);                  // sps_video_parameter_set_id
    bits.put(quint64(sub_layers) - 1, 3);
    bits.put(1, 1);                  // sps_temporal_id_nesting_flag
    bits.put(0, 88);                 // the general profile, all zeros as the reader skips them
    bits.put(93, 8);                 // general_level_idc
    const auto listed = [](const std::vector<int>& indices, int index) {
        return std::find(indices.begin(), indices.end(), index) != indices.end();
    };
    for (int layer = 0; layer < sub_layers - 1; ++layer) {
        bits.put(listed(profiles, layer), 1);
        bits.put(listed(levels, layer), 1);
    }
    if (sub_layers > 1)
        bits.put(0, 2 * (8 - (sub_layers - 1)));
    for (int layer = 0; layer < sub_layers - 1; ++layer) {
        if (listed(profiles, layer)) {
            bits.put(0x5A5A5A5A5A5A5A, 56);
            bits.put(0xA5A5A5A5, 32);
        }
        if (listed(levels, layer))
            bits.put(90, 8);
    }
    bits.put_unsigned_code(0);  // sps_seq_parameter_set_id
    bits.put_unsigned_code(quint32(chroma_format));  // chroma_format_idc
    if (chroma_format == 3)
        bits.put(0, 1);  // separate_colour_plane_flag
    bits.put_unsigned_code(quint32(width));
    bits.put_unsigned_code(quint32(height));
    return bits.bytes(true);
}

// An HEVC decoder configuration (the content of an 'hvcC' box) holding the
// sequence parameter sets `sets`, in that order, in one array.
QByteArray hevc_configuration(const std::vector<QByteArray>& sets)
{
    QByteArray record(22, '\0');
    record[0] = 1;  // configurationVersion
    record += char(1) + QByteArray(1, char(33)) + char(sets.size() >> 8) + char(sets.size() & 0xFF);
    for (const QByteArray& set : sets)
        record += char(set.size() >> 8) + QByteArray(1, char(set.size() & 0xFF)) + set;
    return record;
}

// An AV1 decoder configuration whose sequence header declares frames of up
// to `width` x `height`, with timing and decoder model information and
// `operating_points` operating points, the first of level `first_level`, the
// second of which has a decoder model of its own; the header's OBU with an
// extension byte where `extension`.
QByteArray av1_configuration(int width, int height, int operating_points, int first_level = 9, bool extension = false)
{
    BitWriter bits;
    bits.put(0, 3);   // seq_profile
    bits.put(1, 1);   // still_picture
    bits.put(0, 1);   // reduced_still_picture_header
    bits.put(1, 1);   // timing_info_present_flag
    bits.put(1001, 32);
    bits.put(30000, 32);
    bits.put(1, 1);   // equal_picture_interval
    bits.put_unsigned_code(4);  // num_ticks_per_picture_minus_1
    bits.put(1, 1);   // decoder_model_info_present_flag
    bits.put(9, 5);   // buffer_delay_length_minus_1: delays of 10 bits
    bits.put(1, 32);  // num_units_in_decoding_tick
    bits.put(4, 5);
    bits.put(4, 5);
    bits.put(1, 1);   // initial_display_delay_present_flag
    bits.put(quint64(operating_points) - 1, 5);
    for (int point = 0; point < operating_points; ++point) {
        bits.put(point, 12);       // operating_point_idc
        const int level = point == 0 ? first_level : 4;
        bits.put(quint64(level), 5);  // seq_level_idx, then seq_tier where it is past 7
        if (level > 7)
            bits.put(1, 1);
        bits.put(point == 1, 1);   // decoder_model_present_for_this_op
        if (point == 1)
            bits.put(0x2AAAA, 21);  // the two buffer delays and low_delay_mode_flag
        bits.put(1, 1);            // initial_display_delay_present_for_this_op
        bits.put(3, 4);
    }
    bits.put(15, 4);  // frame_width_bits_minus_1
    bits.put(15, 4);
    bits.put(quint64(width) - 1, 16);
    bits.put(quint64(height) - 1, 16);
    const QByteArray header = bits.bytes(false);
    // The record's 4 bytes, then the OBU: a sequence header (of temporal
    // layer 1 in its extension) with its size.
    const QByteArray obu_header = extension ? QByteArray("\x0E\x20", 2) : QByteArray(1, char(1 << 3 | 0x02));
    return QByteArray("\x81\x00\x0C\x00", 4) + obu_header + char(header.size()) + header;
}

}  // namespace

void ImageFileTest::coded_pictures_declare_their_sides_data()
{
    QTest::addColumn<QByteArray>("header");
    // What the header is: an HEVC parameter set ("SPS"), or the content of an
    // HEVC or AV1 configuration box ("hvcC", "av1C").
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QSize>("sides");
    QTest::newRow("HEVC of one sub-layer") << sequence_parameter_set(640, 480, 1) << QByteArray("SPS") << QSize(640, 480);
    QTest::newRow("HEVC of two temporal sub-layers") << sequence_parameter_set(640, 480, 2) << QByteArray("SPS")
                                                     << QSize(640, 480);
    QTest::newRow("HEVC of eight sub-layers, some with a profile or a level")
        << sequence_parameter_set(4032, 3024, 8, {1, 4}, {2, 4}) << QByteArray("SPS") << QSize(4032, 3024);
    // 4:4:4 alone has a flag before the sides.
    QTest::newRow("HEVC in 4:4:4") << sequence_parameter_set(64, 64, 1, {}, {}, 3) << QByteArray("SPS") << QSize(64, 64);
    QTest::newRow("HEVC in 4:2:2") << sequence_parameter_set(64, 64, 1, {}, {}, 2) << QByteArray("SPS") << QSize(64, 64);
    QTest::newRow("HEVC configuration of two parameter sets, the larger second")
        << hevc_configuration({sequence_parameter_set(64, 64, 1), sequence_parameter_set(2048, 2048, 1)})
        << QByteArray("hvcC") << QSize(2048, 2048);
    QTest::newRow("AV1 of three operating points, one with a decoder model")
        << av1_configuration(4032, 3024, 3) << QByteArray("av1C") << QSize(4032, 3024);
    // A tier follows a level past 7 only.
    QTest::newRow("AV1 whose first operating point is of level 7")
        << av1_configuration(4032, 3024, 3, 7) << QByteArray("av1C") << QSize(4032, 3024);
    QTest::newRow("AV1 whose sequence header has an OBU extension")
        << av1_configuration(640, 480, 1, 9, true) << QByteArray("av1C") << QSize(640, 480);
}

void ImageFileTest::coded_pictures_declare_their_sides()
{
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, kind);
    QFETCH(QSize, sides);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(header.constData());
    const std::span<const std::uint8_t> whole(bytes, std::size_t(header.size()));
    const std::optional<PageSize> read = kind == "av1C"   ? av1_configuration_size(whole)
                                         : kind == "hvcC" ? hevc_configuration_size(whole)
                                                          : hevc_sequence_size(bytes, whole.size());
    QVERIFY(read.has_value());
    QCOMPARE(QSize(int(read->width), int(read->height)), sides);
}

void ImageFileTest::page_bytes_never_overflow_data()
{
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("height");
    QTest::addColumn<int>("depth");
    QTest::addColumn<qint64>("bytes");  // 0: more than any budget
    QTest::newRow("32767 x 32767 at 1 bit") << qint64(32767) << qint64(32767) << 1 << qint64(32767) * 1024 * 4;
    QTest::newRow("32767 x 32767 at 32 bits") << qint64(32767) << qint64(32767) << 32 << qint64(32767) * 32767 * 4;
    QTest::newRow("32768 x 32767 at 1 bit") << qint64(32768) << qint64(32767) << 1 << qint64(0);
    QTest::newRow("32767 x 32768 at 1 bit") << qint64(32767) << qint64(32768) << 1 << qint64(0);
    // The product of two such sides at 32 bits a pixel is past what 64 bits hold.
    QTest::newRow("4294967295 x 4294967295 at 32 bits") << qint64(4294967295) << qint64(4294967295) << 32 << qint64(0);
}

void ImageFileTest::page_bytes_never_overflow()
{
    // The sanitizer build holds the arithmetic to no overflow.
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    QFETCH(int, depth);
    QFETCH(qint64, bytes);
    const std::int64_t counted = page_bytes(width, height, depth);
    if (bytes != 0)
        QCOMPARE(qint64(counted), bytes);
    else
        QVERIFY2(counted > DecodingBudget{}.held_bytes, qPrintable(QString::number(counted)));
}

void ImageFileTest::printable_path_escapes_what_a_line_cannot_hold_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("printable");
    QTest::newRow("plain") << QByteArray("/a/b.png") << QByteArray("/a/b.png");
    QTest::newRow("Japanese") << QByteArray("/画像/ページ.png") << QByteArray("/画像/ページ.png");
    QTest::newRow("newline") << QByteArray("/a\nb") << QByteArray("/a\\x0Ab");
    QTest::newRow("Latin-1 byte") << QByteArray("/caf\xE9") << QByteArray("/caf\\xE9");
    QTest::newRow("cut UTF-8 sequence") << QByteArray("/\xE7\x94") << QByteArray("/\\xE7\\x94");
    QTest::newRow("encoded surrogate") << QByteArray("/\xED\xA0\x80") << QByteArray("/\\xED\\xA0\\x80");
}

void ImageFileTest::printable_path_escapes_what_a_line_cannot_hold()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, printable);
    QCOMPARE(QByteArray::fromStdString(printable_path(path.toStdString())), printable);
}

QTEST_MAIN(ImageFileTest)
#include "image_file_test.moc"

#include "app/engine/ocr_tool.h"
#include "app/image/exif_orientation.h"
#include "app/image/image_file.h"
#include "exif_jpeg.h"
#include "test_support.h"
#include "webp_files.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

#include <leptonica/allheaders.h>
#include <tiffio.h>

#include <vector>

namespace {

const QStringList page_lines = {QStringLiteral("Hold the page as it was taken"),
                                QStringLiteral("and read it as it is shown."),
                                QStringLiteral("Quick brown foxes, 1984.")};
// Stood upright, the page reads without an error for every value (0.00); the
// wrong way round, at 0.8 and more.
constexpr double upright_cer_bound = 0.05;
// The JPEG's blur moves a few edge pixels across the threshold; a page the
// wrong way round differs in one and a half times its ink.
constexpr double ink_mismatch_bound = 0.15;

// The three formats whose files carry EXIF data beside pixels that Leptonica
// reads as stored.
enum class Container { jpeg, png, webp };

QByteArray jpeg_of(const QImage& image)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return jpeg;
}

// `image` in `container`, with `exif` as its EXIF data unless it is empty: in
// a JPEG's APP1 segment, a PNG's eXIf chunk, a WebP's EXIF chunk.
QByteArray tagged(Container container, const QImage& image, const QByteArray& exif)
{
    switch (container) {
    case Container::jpeg:
        return exif.isEmpty() ? jpeg_of(image) : with_exif(jpeg_of(image), exif);
    case Container::png:
        return exif.isEmpty() ? png_of(image) : with_png_chunk(png_of(image), "eXIf", exif);
    case Container::webp:
        return exif.isEmpty() ? webp_of(image) : with_webp_exif(webp_of(image), exif);
    }
    return {};
}

const char* container_name(Container container)
{
    return container == Container::jpeg ? "JPEG" : container == Container::png ? "PNG" : "WebP";
}

ImageFile image_of(const QByteArray& bytes)
{
    return ImageFile::from_bytes("page", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// The pixels that are ink in one image and not in the other, for each pixel of
// `expected`'s ink; images of different sizes differ in everything.
double ink_mismatch(const QImage& page, const QImage& expected)
{
    if (page.size() != expected.size())
        return 1e9;
    const QImage grey = expected.convertToFormat(QImage::Format_Grayscale8);
    qint64 ink = 0;
    qint64 mismatched = 0;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            const bool expected_ink = grey.constScanLine(y)[x] < 128;
            ink += expected_ink;
            mismatched += expected_ink != (page.constScanLine(y)[x] < 128);
        }
    return double(mismatched) / double(ink);
}

QString byte_order(bool big_endian)
{
    return big_endian ? QStringLiteral("big-endian") : QStringLiteral("little-endian");
}

}  // namespace

class ExifOrientationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pages_stand_as_shown_data();
    void pages_stand_as_shown();
    void turned_pages_read_as_upright_ones_data();
    void turned_pages_read_as_upright_ones();
    void pages_without_usable_orientation_read_as_stored_data();
    void pages_without_usable_orientation_read_as_stored();
    void segments_are_read_as_long_as_they_declare_data();
    void segments_are_read_as_long_as_they_declare();
    void quarter_turns_swap_the_resolutions_data();
    void quarter_turns_swap_the_resolutions();
    void tiff_pages_are_turned_once_data();
    void tiff_pages_are_turned_once();

private:
    QTemporaryDir work_;
    QImage upright_;
    TesseractTool tool_;
};

void ExifOrientationTest::initTestCase()
{
    QVERIFY(work_.isValid());
    upright_ = text_image(page_lines);
}

void ExifOrientationTest::pages_stand_as_shown_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("orientation");
    for (const Container container : {Container::jpeg, Container::png, Container::webp})
        for (int orientation = 1; orientation <= 8; ++orientation)
            for (const bool big_endian : {false, true})
                if (container == Container::jpeg || big_endian == (orientation % 2 == 0))
                    QTest::addRow("%s, %d, %s", container_name(container), orientation,
                                  qPrintable(byte_order(big_endian)))
                        << tagged(container, stored_for(upright_, orientation),
                                  exif_tiff_with_orientation(quint16(orientation), big_endian))
                        << orientation;
    const QImage quarter = stored_for(upright_, 6);
    const QByteArray exif = exif_tiff_with_orientation(6, true);
    // As many phones write it: JFIF first, then EXIF.
    QTest::newRow("JPEG, 6, after a JFIF segment") << with_exif(jpeg_of(quarter), exif, true) << 6;
    // Some writers keep a JPEG's heading in the chunk too.
    const QByteArray headed = QByteArray("Exif\0\0", 6) + exif;
    QTest::newRow("PNG, 6, after an Exif heading") << tagged(Container::png, quarter, headed) << 6;
    QTest::newRow("WebP, 6, after an Exif heading") << tagged(Container::webp, quarter, headed) << 6;
}

void ExifOrientationTest::pages_stand_as_shown()
{
    QFETCH(QByteArray, file);
    QFETCH(int, orientation);
    const QImage page = decoded_page(image_of(file));
    QCOMPARE(page.size(), upright_.size());
    const double mismatch = ink_mismatch(page, upright_);
    QVERIFY2(mismatch < ink_mismatch_bound, qPrintable(QStringLiteral("%1 for %2").arg(mismatch).arg(orientation)));
}

void ExifOrientationTest::turned_pages_read_as_upright_ones_data()
{
    QTest::addColumn<int>("container");
    QTest::addColumn<int>("orientation");
    for (int orientation = 1; orientation <= 8; ++orientation)
        QTest::addRow("JPEG, %d", orientation) << int(Container::jpeg) << orientation;
    // A page turned by a quarter or a half is turned back by the engine's
    // second look at it, tag or not; a mirror only by the tag.
    QTest::newRow("PNG, mirrored left to right") << int(Container::png) << 2;
    QTest::newRow("WebP, mirrored top to bottom") << int(Container::webp) << 4;
}

void ExifOrientationTest::turned_pages_read_as_upright_ones()
{
    QFETCH(int, container);
    QFETCH(int, orientation);
    const bool big_endian = orientation % 2 == 0;
    const QString expected = page_lines.join(QLatin1Char('\n'));
    const QImage stored = stored_for(upright_, orientation);
    const QByteArray exif = exif_tiff_with_orientation(quint16(orientation), big_endian);
    const auto read_as = [&](const QByteArray& file) {
        return QString::fromStdString(tool_.recognise(image_of(file), "eng"));
    };
    const QString as_stored = read_as(tagged(Container(container), stored, {}));
    const QString read = read_as(tagged(Container(container), stored, exif));
    const double cer_before = character_error_rate(as_stored, expected);
    const double cer_after = character_error_rate(read, expected);
    qInfo("%s, orientation %d (%s): CER as stored %.3f, with the EXIF turn %.3f", container_name(Container(container)),
          orientation, qPrintable(byte_order(big_endian)), cer_before, cer_after);
    QVERIFY2(cer_after <= upright_cer_bound, qPrintable(read));
}

void ExifOrientationTest::pages_without_usable_orientation_read_as_stored_data()
{
    QTest::addColumn<QByteArray>("file");  // its pixels stored as a viewer shows 6
    const QImage stored = stored_for(upright_, 6);
    const auto jpeg = [&](const QByteArray& tiff) { return tagged(Container::jpeg, stored, tiff); };
    const QByteArray quarter = exif_tiff_with_orientation(6, false);
    QTest::newRow("no EXIF") << jpeg({});
    QTest::newRow("EXIF cut inside its header") << jpeg(quarter.left(6));
    QTest::newRow("EXIF cut inside its directory") << jpeg(quarter.left(16));
    QTest::newRow("EXIF cut inside the orientation's value") << jpeg(quarter.left(19));
    QTest::newRow("EXIF of no byte order") << jpeg("IM" + quarter.mid(2));
    QTest::newRow("EXIF of no TIFF version") << jpeg("II+" + quarter.mid(3));
    QByteArray far_directory = quarter;
    far_directory.replace(4, 4, "\xF8\xFF\xFF\xFF");
    QTest::newRow("directory beyond the end") << jpeg(far_directory);
    QByteArray many_entries = exif_tiff({{0x010F, 2, 4, 0}}, true);  // a camera's make, then nothing
    many_entries.replace(8, 2, "\xFF\xFF");
    QTest::newRow("directory counting 65535 entries, holding one") << jpeg(many_entries);
    QTest::newRow("orientation as two values") << jpeg(exif_tiff({{exif_orientation_tag, tiff_short, 2, 6}}, false));
    for (const quint16 value : {0, 9, 65535})
        QTest::addRow("orientation %d", value) << jpeg(exif_tiff_with_orientation(value, true));
    QTest::newRow("PNG, eXIf cut inside its directory") << tagged(Container::png, stored, quarter.left(16));
    QByteArray bad_checksum = tagged(Container::png, stored, quarter);
    const qsizetype checksum = bad_checksum.indexOf("eXIf") + 4 + quarter.size();
    bad_checksum[checksum] = char(bad_checksum[checksum] ^ 1);
    QTest::newRow("PNG, eXIf of a wrong checksum") << bad_checksum;
    // The PNG standard puts the chunk before the image data, where viewers look for it.
    QTest::newRow("PNG, eXIf after the image data")
        << tagged(Container::png, stored, {}).chopped(12) + png_chunk("eXIf", quarter) + png_chunk("IEND", {});
    QTest::newRow("WebP, EXIF cut inside its directory") << tagged(Container::webp, stored, quarter.left(16));
    // The container is damaged after the image: the decoder reads the pixels,
    // and the broken chunk is no orientation.
    const QByteArray webp = tagged(Container::webp, stored, quarter);
    QTest::newRow("WebP, EXIF chunk declaring 2 GB") << with_webp_chunk_size(webp, "EXIF", 0x7ffffff0);
    QTest::newRow("WebP, EXIF chunk 6 bytes short") << with_webp_chunk_size(webp, "EXIF", quint32(quarter.size()) - 6);
}

void ExifOrientationTest::pages_without_usable_orientation_read_as_stored()
{
    QFETCH(QByteArray, file);
    const QImage stored = stored_for(upright_, 6);
    const QImage page = decoded_page(image_of(file));
    QCOMPARE(page.size(), stored.size());
    const double mismatch = ink_mismatch(page, stored);
    QVERIFY2(mismatch < ink_mismatch_bound, qPrintable(QString::number(mismatch)));
}

void ExifOrientationTest::segments_are_read_as_long_as_they_declare_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<int>("orientation");
    const QByteArray jpeg = jpeg_of(upright_);
    const QByteArray quarter = exif_tiff_with_orientation(6, true);
    const int length = 2 + 6 + int(quarter.size());
    QTest::newRow("its own length") << with_exif(jpeg, quarter, false, length) << 6;
    // Less than the length field itself: what follows is no segment's data,
    // whatever it holds (libjpeg stops at it, as Leptonica asks).
    QTest::newRow("a length of 0") << with_exif(jpeg, quarter, false, 0) << 1;
    QTest::newRow("a length of 1") << with_exif(jpeg, quarter, false, 1) << 1;
    QTest::newRow("a byte short of the orientation's entry") << with_exif(jpeg, quarter, false, 2 + 6 + 21) << 1;
    QTest::newRow("past the end of the file") << with_exif(jpeg, quarter, false, 0xFFFF).left(100) << 1;
    // An editor's XMP packet is an APP1 segment too, of another heading.
    const QByteArray xmp = "http://ns.adobe.com/xap/1.0/" + QByteArray(1, '\0') + "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    const QByteArray xmp_segment = "\xFF\xE1" + QByteArray(1, char((xmp.size() + 2) >> 8)) + char((xmp.size() + 2) & 0xFF) + xmp;
    const QByteArray tagged = with_exif(jpeg, quarter);
    QTest::newRow("after an XMP segment") << tagged.left(2) + xmp_segment + tagged.mid(2) << 6;
    // A marker may be preceded by fill bytes of 0xFF.
    QTest::newRow("after a fill byte") << tagged.left(2) + "\xFF" + tagged.mid(2) << 6;
}

void ExifOrientationTest::segments_are_read_as_long_as_they_declare()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(int, orientation);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(jpeg.constData());
    QCOMPARE(exif_orientation(jpeg_exif(bytes, std::size_t(jpeg.size()))), orientation);
}

void ExifOrientationTest::quarter_turns_swap_the_resolutions_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("swapped");
    for (int orientation = 1; orientation <= 8; ++orientation)
        QTest::addRow("%d", orientation) << orientation << (orientation >= 5);
}

void ExifOrientationTest::quarter_turns_swap_the_resolutions()
{
    // The engine takes the size of the text from the vertical resolution: a fax
    // of 200 x 100 dpi, turned, is a page of 100 x 200 dpi.
    QFETCH(int, orientation);
    QFETCH(bool, swapped);
    constexpr int wide_dpi = 200;
    constexpr int narrow_dpi = 100;
    QImage stored = stored_for(upright_, orientation);
    stored.setDotsPerMeterX(qRound(wide_dpi / 0.0254));
    stored.setDotsPerMeterY(qRound(narrow_dpi / 0.0254));
    const QByteArray jpeg = with_exif(jpeg_of(stored), exif_tiff_with_orientation(quint16(orientation), false));
    image_of(jpeg).for_each_page([&](Pix* page) {
        QCOMPARE(pixGetXRes(page), swapped ? narrow_dpi : wide_dpi);
        QCOMPARE(pixGetYRes(page), swapped ? wide_dpi : narrow_dpi);
    });
}

void ExifOrientationTest::tiff_pages_are_turned_once_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("bilevel");
    QTest::addColumn<bool>("tiled");
    for (int orientation = 2; orientation <= 8; ++orientation)
        for (const bool bilevel : {true, false})
            for (const bool tiled : {false, true})
                QTest::addRow("%d, %s, %s", orientation, bilevel ? "one bit" : "colour", tiled ? "tiles" : "strips")
                    << orientation << bilevel << tiled;
}

void ExifOrientationTest::tiff_pages_are_turned_once()
{
    // Leptonica stands a TIFF's pages as its Orientation tag says; the tag is
    // the very entry that EXIF data hold, so a second turn would be easy to make.
    QFETCH(int, orientation);
    QFETCH(bool, bilevel);
    QFETCH(bool, tiled);
    const QImage stored = stored_for(upright_, orientation);
    const QString path = work_.filePath(QStringLiteral("turned %1 %2.tif").arg(orientation).arg(bilevel));
    save_tiff({bilevel ? stored.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither) : stored}, path,
              {.compression = COMPRESSION_ADOBE_DEFLATE, .orientation = orientation, .tile_side = tiled ? 64 : 0});
    const QByteArray tiff = file_bytes(path);
    // Leptonica reads no tiles: those pages are read by the program alone.
    if (!tiled) {
        const PixPtr leptonica(
            pixReadMem(reinterpret_cast<const l_uint8*>(tiff.constData()), std::size_t(tiff.size())));
        QVERIFY(leptonica);
        l_int32 same = 0;
        image_of(tiff).for_each_page([&](Pix* page) { pixEqual(page, leptonica.get(), &same); });
        QVERIFY2(same, "the page is not as Leptonica reads it");
    }
    // Leptonica 1.82 stands a colour page tagged 8 upside down: it reads colour
    // through libtiff's RGBA reader and then turns by a table of its own, which
    // is wrong for 8. That is one turn too, a wrong one, and not ours to mend;
    // a page in tiles, turned whole as a page of samples is, stands upright.
    if (orientation == 8 && !bilevel && !tiled)
        return;
    const QImage page = decoded_page(image_of(tiff));
    QCOMPARE(page.size(), upright_.size());
    const double mismatch = ink_mismatch(page, upright_);
    QVERIFY2(mismatch < ink_mismatch_bound, qPrintable(QString::number(mismatch)));
}

QTEST_MAIN(ExifOrientationTest)
#include "exif_orientation_test.moc"

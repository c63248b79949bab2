// Whatever a folder holds, a run answers within seconds with the text or one
// report on standard error, the window stays and works again, what the result
// area holds stays, and oversized images are refused before they cost memory.
// Each case is a folder of its own run in a fresh program in a real X server,
// followed by a run on a good folder in the same window. The time to the
// answer and the program's peak memory (with the process it reads the entries
// in) are printed for every case, and the engine's command-line tool's beside
// them where it must read the same texts.
#include "languages/language_table.h"
#include "heif_files.h"
#include "program_driver.h"
#include "reliability_support.h"
#include "seed_images.h"
#include "test_support.h"
#include "test_time.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <leptonica/allheaders.h>
#include <tiffio.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

namespace {

constexpr int english_row = 1;
constexpr int hindi_row = 2;
// "Within seconds" for a bad entry, which is the behaviour under test: a read
// that blocks (a pipe, a device) or decodes what it should refuse shows as a
// late answer, and fails its row alone. A minute leaves room for a machine
// loaded many times over; scaled with the tests' time limits.
const qint64 answer_bound_ms = scaled_milliseconds(60000);
// An image refused by its header must not have been decoded: the program with
// the engine loaded stays far below this.
constexpr qint64 refused_peak_bound_kb = 300 * 1024;
// A page of one line, the engine loaded: what is not decoded costs nothing.
constexpr qint64 small_page_peak_bound_kb = refused_peak_bound_kb;
// Whatever an image holds besides its pixels (a 200 MB comment, 581 MB of
// other pages), what it costs stays within what a page of 400 MB and the
// program with the engine loaded need.
constexpr qint64 decoded_peak_bound_kb = (400 + 150) * 1024;

const QString text_line = QStringLiteral("Odd names read well");
const QString good_line = QStringLiteral("The second run works");

void require(bool condition, const QString& what)
{
    if (!condition)
        throw std::runtime_error(what.toStdString());
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    require(image.save(&buffer, format), QStringLiteral("cannot encode an image"));
    return bytes;
}

QImage line_image(const QString& text)
{
    return text_image({text});
}

// Writes an entry whose name is any bytes (not only UTF-8).
void write_entry(const QString& folder, const QByteArray& name, const QByteArray& bytes)
{
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    require(fd != -1, QStringLiteral("cannot create an entry"));
    const bool written = ::write(fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size();
    ::close(fd);
    require(written, QStringLiteral("cannot write an entry"));
}

QByteArray tiff_bytes(const std::vector<QImage>& pages, const QString& scratch)
{
    save_multipage_tiff(pages, scratch);
    const QByteArray bytes = file_bytes(scratch);
    QFile::remove(scratch);
    return bytes;
}

// Builds a case's folder inside the work folder; returns the path to type.
using Maker = std::function<QString(const QString& work)>;

// A folder named "case" holding what `fill` puts there.
Maker folder_with(const std::function<void(const QString& folder)>& fill)
{
    return [fill](const QString& work) {
        const QString folder = work + QStringLiteral("/case");
        require(QDir().mkpath(folder), QStringLiteral("cannot make ") + folder);
        fill(folder);
        return folder;
    };
}

Maker one_entry(const QByteArray& name, const std::function<QByteArray()>& bytes)
{
    return folder_with([name, bytes](const QString& folder) { write_entry(folder, name, bytes()); });
}

Maker text_entry_named(const QByteArray& name)
{
    return one_entry(name, [] { return encoded(line_image(text_line), "PNG"); });
}

QByteArray first_half(const QByteArray& bytes)
{
    return bytes.left(bytes.size() / 2);
}

// A little-endian TIFF cut down to its first page: the first directory's link to
// the next one set to none.
QByteArray first_page_only(QByteArray tiff)
{
    put_little_endian(tiff, tiff_link_positions(tiff)[1], 0);
    return tiff;
}

// A white page of `size` in grey with `line` written large near its top.
QImage page_with_line(QSize size, const QString& line)
{
    QImage page(size, QImage::Format_Grayscale8);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(200, 200, text_image({line}, english_font, 120).convertToFormat(QImage::Format_Grayscale8));
    return page;
}

// A GIF of `frames` frames, each a copy of `first`'s one frame.
QByteArray gif_of_frames(const QImage& first, int frames)
{
    const QByteArray png = encoded(first, "PNG");
    Pix* page = pixReadMem(reinterpret_cast<const l_uint8*>(png.constData()), std::size_t(png.size()));
    Pix* mapped = pixConvertTo8(page, 1);
    l_uint8* data = nullptr;
    std::size_t size = 0;
    pixWriteMemGif(&data, &size, mapped);
    pixDestroy(&mapped);
    pixDestroy(&page);
    const QByteArray gif(reinterpret_cast<const char*>(data), qsizetype(size));
    lept_free(data);
    // The screen and its colour table, the extensions, then the frame up to the trailer.
    qsizetype at = 13 + (quint8(gif[10]) & 0x80 ? qsizetype(3) << ((quint8(gif[10]) & 7) + 1) : 0);
    while (gif[at] == '\x21') {
        at += 2;
        while (gif[at] != 0)
            at += quint8(gif[at]) + 1;
        ++at;
    }
    require(gif[at] == '\x2C' && gif.endsWith('\x3B'), QStringLiteral("an unexpected GIF"));
    const QByteArray frame = gif.mid(at, gif.size() - 1 - at);
    return gif.left(at) + frame.repeated(frames) + '\x3B';
}

// A scan in black and white of `size` with `line` on it, in CCITT G4 as
// scanners write it, drawn when its case is made.
Maker bilevel_scan(const QByteArray& name, QSize size, const QString& line)
{
    return folder_with([name, size, line](const QString& folder) {
        const QImage scan =
            page_with_line(size, line).convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::ThresholdDither);
        save_multipage_tiff({scan}, folder + '/' + QString::fromLatin1(name), "w", COMPRESSION_CCITTFAX4);
    });
}

struct HostileCase {
    const char* name;
    Maker make;
    // A fragment of the one report the run must end with; empty: the run succeeds.
    QString report;
    // Fragments the texts on standard output must hold (a successful run).
    QStringList texts = {};
    // The bound on the program's peak memory: refused_peak_bound_kb for an image
    // refused by its header, decoded_peak_bound_kb for one that is decoded.
    qint64 peak_bound_kb = 0;
    // Done once the run has written its first text.
    std::function<void(const QString& folder)> during_run = {};
    // The engine's data folder to start the program with (TESSDATA_PREFIX), and
    // the language row to run the case with; the good run after it is English.
    Maker data_folder = {};
    int row = english_row;
    // The engine's command-line tool finds the same texts in the entry.
    bool as_the_tool = false;
    // A fragment of the one note the run writes on standard error as it goes
    // on; empty: none.
    QString note = {};
};

// The first page of a real image with its text, and a comment of `bytes` bytes.
QByteArray png_with_comment(qsizetype bytes)
{
    return with_png_chunk(encoded(line_image(text_line), "PNG"), "tEXt",
                          "Comment" + QByteArray(1, '\0') + QByteArray(bytes, 'c'));
}

const std::vector<HostileCase>& hostile_cases()
{
    static const std::vector<HostileCase> cases = {
        {"zero-byte file", one_entry("empty.png", [] { return QByteArray(); }), QStringLiteral("the file is empty")},
        {"five bytes", one_entry("five.png", [] { return QByteArray("\x89PNG\r", 5); }),
         QStringLiteral("not in an image format")},
        {"text file named .png", one_entry("notes.png", [] { return QByteArray("Not an image at all.\n"); }),
         QStringLiteral("not in an image format")},
        {"PNG truncated halfway", one_entry("cut.png", [] { return first_half(encoded(line_image(text_line), "PNG")); }),
         QStringLiteral("damaged or cut short")},
        {"JPEG truncated halfway",
         one_entry("cut.jpg", [] { return first_half(encoded(line_image(text_line), "JPEG")); }),
         QStringLiteral("damaged or cut short")},
        {"TIFF truncated halfway", folder_with([](const QString& folder) {
             write_entry(folder, "cut.tif", first_half(tiff_bytes({line_image(text_line)}, folder + "/../whole.tif")));
         }),
         QStringLiteral("damaged or cut short")},
        {"PNG header declaring 30000 x 30000 in colour", one_entry("huge.png", [] { return png_declaring(30000, 30000, true); }),
         QStringLiteral("30000 x 30000 pixels: decoding it would hold 6009 MB at once, more than the limit"), {},
         refused_peak_bound_kb},
        // The engine counts positions in 16 bits and steps a character's pitch
        // past a line's last ink: on this page it aborted, and took the window
        // with it. It is read a little smaller, and the run says so.
        {"32767 x 200 image, a line of 40-pixel text to its right edge", one_entry("edge.png",
                                        [] {
                                            QImage wide(32767, 200, QImage::Format_Grayscale8);
                                            wide.fill(Qt::white);
                                            QPainter painter(&wide);
                                            QFont font(english_font);
                                            font.setPixelSize(40);
                                            painter.setFont(font);
                                            const QRect ink = painter.fontMetrics().tightBoundingRect(text_line);
                                            painter.drawText(32766 - ink.right(), 120, text_line);
                                            painter.end();
                                            return encoded(wide, "PNG");
                                        }),
         QString(), {text_line}, decoded_peak_bound_kb, {}, {}, english_row, false,
         QStringLiteral("edge.png' (32767 x 200 pixels) is read scaled to 99.5 %")},
        {"40000 x 100 image", one_entry("wide.png",
                                        [] {
                                            QImage wide(40000, 100, QImage::Format_Grayscale8);
                                            wide.fill(Qt::white);
                                            QPainter(&wide).drawText(20, 60, text_line);
                                            return encoded(wide, "PNG");
                                        }),
         QStringLiteral("40000 x 100 pixels, more than the 32767 pixels on a side"), {}, refused_peak_bound_kb},
        // Found by fuzzing: giflib allocated what the frame declared while Leptonica read "the header".
        // Such a frame is now within the budget, and allocated only to be decoded: the data ends at once,
        // with next to nothing of it touched.
        {"GIF frame declaring 30000 x 30000", one_entry("huge.gif", [] { return gif_declaring(30000, 30000); }),
         QStringLiteral("the image data cannot be decoded (damaged or cut short)"), {}, refused_peak_bound_kb},
        // Found by fuzzing: a first page within the limits was decoded before the second was looked at.
        {"TIFF whose second page declares 50431 x 65535",
         one_entry("second.tif",
                   [] { return file_bytes(QStringLiteral(FUZZ_REGRESSIONS "/tiff-second-page-declaring-50431x65535.tif")); }),
         QStringLiteral("second.tif' as an image: the image is 50431 x 65535 pixels"), {}, refused_peak_bound_kb},
        // libpng would allocate the chunk at the size it declares before reading it.
        {"PNG of 141 bytes whose text chunk declares 0x7ffffff0 bytes",
         one_entry("declares.png", [] { return png_cut_in_text_declaring(0x7ffffff0); }),
         QStringLiteral("damaged or cut short"), {}, refused_peak_bound_kb},
        // Its format is told from its first bytes: the rest is never read.
        {"511 MB of zeros named .png", folder_with([](const QString& folder) {
             write_padded_with_zeros(folder + QStringLiteral("/zeros.png"), {}, qint64(511) << 20);
         }),
         QStringLiteral("not in an image format"), {}, refused_peak_bound_kb},
        // Read where it lies: the decoder stops at the image's end, and the
        // zeros after it are never read. Held whole in memory, it cost 2.08 GB.
        {"PNG of a few kB followed by 2000 MB of zeros", folder_with([](const QString& folder) {
             const QByteArray png = encoded(line_image(text_line), "PNG");
             write_padded_with_zeros(folder + QStringLiteral("/padded.png"), png, png.size() + (qint64(2000) << 20));
         }),
         QString(), {text_line}, small_page_peak_bound_kb, {}, {}, english_row, true},
        // The comment is neither decoded nor handed to the engine with the page.
        {"real PNG carrying a 200 MB text comment", one_entry("comment.png", [] { return png_with_comment(200 << 20); }),
         QString(), {text_line}, decoded_peak_bound_kb},
        // Not a fault, a figure: the same file's first page alone, within the
        // reader's limits, is decoded, at what a 16-bit colour page of its sides
        // costs, and read smaller, its ink reaching from edge to edge.
        {"TIFF of 1.7 kB decoding to 32767 x 2559 pixels, within the limits",
         one_entry("first.tif", [] { return first_page_only(file_bytes(QStringLiteral(FUZZ_REGRESSIONS "/tiff-second-page-declaring-50431x65535.tif"))); }),
         QString(), {}, 0, {}, {}, english_row, false,
         QStringLiteral("first.tif' (32767 x 2559 pixels) is read scaled to 76.1 %")},
        // Pages are read up to the budget of their decoded bytes: a phone's 108 MP mode,
        {"12000 x 9000 grey PNG", one_entry("108MP.png", [] {
             return encoded(page_with_line({12000, 9000}, QStringLiteral("A phone photo of 108 megapixels")), "PNG");
         }),
         QString(), {QStringLiteral("A phone photo of 108 megapixels")}, 0, {}, {}, english_row, true},
        // a 1200 dpi A4 scan in black and white, 17 MB decoded at one bit a pixel,
        {"1200 dpi A4 scan, 9921 x 14031, CCITT G4",
         bilevel_scan("scan.tif", {9921, 14031}, QStringLiteral("Scanned at twelve hundred dpi")),
         QString(), {QStringLiteral("Scanned at twelve hundred dpi")}, 0, {}, {}, english_row, true},
        // 70 uncompressed A4 pages at 300 dpi, 581 MB, read page by page from the file,
        {"70-page uncompressed A4 TIFF of 581 MB", folder_with([](const QString& folder) {
             std::vector<QImage> pages(70, page_with_line({2480, 3508}, QString()));
             pages.front() = page_with_line({2480, 3508}, QStringLiteral("The first of seventy pages"));
             pages.back() = page_with_line({2480, 3508}, QStringLiteral("The last of seventy pages"));
             save_multipage_tiff(pages, folder + QStringLiteral("/seventy.tif"), "w", COMPRESSION_NONE);
         }),
         QString(), {QStringLiteral("The first of seventy pages"), QStringLiteral("The last of seventy pages")},
         decoded_peak_bound_kb, {}, {}, english_row, true},
        // and a GIF of 120 full frames, of which Leptonica makes a page of the first.
        {"GIF of 120 frames of 1280 x 720", one_entry("frames.gif", [] {
             return gif_of_frames(page_with_line({1280, 720}, QStringLiteral("Frame of a clip")), 120);
         }),
         QString(), {QStringLiteral("Frame of a clip")}, 0, {}, {}, english_row, true},
        // A 1200 dpi A3 scan in black and white, 278 megapixels and 35 MB: no
        // text on it reaches the 16-bit end of the engine's positions.
        {"1200 dpi A3 scan, 14032 x 19843, CCITT G4",
         bilevel_scan("a3.tif", {14032, 19843}, QStringLiteral("Scanned at twelve hundred dpi on A3")),
         QString(), {QStringLiteral("Scanned at twelve hundred dpi on A3")}, 0, {}, {}, english_row, true},
        // HEIF and AVIF bombs, refused by their structure before anything is
        // decoded; libheif's own heif-convert took 140 s for the grid of 19881
        // tiles and 26 s and 2.3 GB for the lying canvas. Sizes that lie where
        // the coded pictures declare their own are read as libheif decodes them.
        {"HEIC declaring 30000 x 30000", one_entry("huge.heic", [] { return heif_single(blank_picture({64, 64}), {30000, 30000}); }),
         QString(), {}, decoded_peak_bound_kb},
        {"HEIC grid of 19881 tiles of 64 x 64",
         one_entry("tiles.heic", [] { return heif_grid({blank_picture({64, 64})}, 141, 141, {9024, 9024}); }),
         QStringLiteral("made of 19881 coded pictures"), {}, refused_peak_bound_kb},
        {"HEIC grid of 40000 tiles",
         one_entry("more-tiles.heic", [] { return heif_grid({blank_picture({64, 64})}, 200, 200, {12800, 12800}); }),
         QStringLiteral("made of 40000 coded pictures"), {}, refused_peak_bound_kb},
        {"HEIC grid on a canvas of 20000 x 20000, declared as 64 x 64",
         one_entry("canvas.heic", [] { return heif_grid({blank_picture({64, 64})}, 1, 1, {20000, 20000}, {64, 64}); }),
         QStringLiteral("its image grid or overlay: the image is 20000 x 20000 pixels"), {}, refused_peak_bound_kb},
        {"HEIC coding 4096 x 4096, declared as 64 x 64",
         one_entry("coded.heic", [] { return heif_single(blank_picture({4096, 4096}), {64, 64}); }), QString(), {},
         decoded_peak_bound_kb},
        {"AVIF coding 4096 x 4096, declared as 64 x 64",
         one_entry("coded.avif", [] { return heif_single(blank_picture({4096, 4096}, HeifCodec::av1), {64, 64}); }),
         QString(), {}, decoded_peak_bound_kb},
        {"HEIC whose grid is its own tile's source",
         one_entry("loop.heic", [] { return heif_derivation_loop(blank_picture({64, 64})); }),
         QStringLiteral("derived from one another in a loop"), {}, refused_peak_bound_kb},
        {"HEIC truncated halfway",
         one_entry("cut.heic", [] { return first_half(heif_encoded(line_image(text_line))); }),
         QStringLiteral("its HEIF structure is damaged or cut short"), {}, refused_peak_bound_kb},
        {"heic brand over the bytes of a PNG",
         one_entry("lying.heic",
                   [] { return QByteArray("\0\0\0\x14" "ftypheic\0\0\0\0heic", 20) + encoded(line_image(text_line), "PNG"); }),
         QStringLiteral("its HEIF structure is damaged or cut short"), {}, refused_peak_bound_kb},
        // The largest photos that phones take, as they store them: 48 megapixels in tiles of 512.
        {"HEIC of 8064 x 6048 in tiles of 512", one_entry("48MP.heic", [] {
             return heif_tiled(page_with_line({8064, 6048}, QStringLiteral("A phone photo in tiles")), 512);
         }),
         QString(), {QStringLiteral("A phone photo in tiles")}},
        {"AVIF of 4032 x 3024", one_entry("12MP.avif", [] {
             HeifEncoding av1;
             av1.codec = HeifCodec::av1;
             return heif_encoded(page_with_line({4032, 3024}, QStringLiteral("A browser saved this")), av1);
         }),
         QString(), {QStringLiteral("A browser saved this")}},
        {"1 x 1 image", one_entry("dot.png", [] { return encoded(blank_image(1, 1), "PNG"); }), QString(), {}},
        // The engine opens a language's file whatever it is, and a pipe never ends.
        {"Hindi trained data that is a named pipe", one_entry("page.png", [] { return encoded(line_image(text_line), "PNG"); }),
         QStringLiteral("cannot read the language data of 'hin' from "), {}, 0, {},
         [](const QString& work) {
             const QString data = data_folder_with(work + QStringLiteral("/data"), {QStringLiteral("eng")});
             require(mkfifo(QFile::encodeName(data + "/hin.traineddata").constData(), 0600) == 0, "cannot make a fifo");
             return data;
         },
         hindi_row},
        // The engine's own listing of the installed languages followed such links for good.
        {"data folder holding a -> . and b -> .", text_entry_named("page.png"), QString(), {text_line}, 0, {},
         [](const QString& work) {
             const QString data = data_folder_with(work + QStringLiteral("/data"), {QStringLiteral("eng")});
             require(QFile::link(QStringLiteral("."), data + "/a") && QFile::link(QStringLiteral("."), data + "/b"),
                     "cannot link");
             return data;
         }},
        {"named pipe", folder_with([](const QString& folder) {
             require(mkfifo(QFile::encodeName(folder + "/pipe.png").constData(), 0600) == 0, "cannot make a fifo");
         }),
         QStringLiteral("it is a named pipe")},
        {"symbolic link to /dev/zero", folder_with([](const QString& folder) {
             require(QFile::link(QStringLiteral("/dev/zero"), folder + "/zero.png"), "cannot link");
         }),
         QStringLiteral("it is a device")},
        {"broken symbolic link", folder_with([](const QString& folder) {
             require(QFile::link(folder + "/gone.png", folder + "/broken.png"), "cannot link");
         }),
         QStringLiteral("No such file or directory")},
        {"subfolder listed first", folder_with([](const QString& folder) {
             require(QDir(folder).mkdir(QStringLiteral("sub")), "cannot make a subfolder");
             // An image too, named until the listing puts the subfolder before it.
             for (int attempt = 0; attempt < 100; ++attempt) {
                 const QByteArray name = "image-" + QByteArray::number(attempt) + ".png";
                 write_entry(folder, name, encoded(line_image(text_line), "PNG"));
                 if (listed_names(folder).constFirst() == QLatin1String("sub"))
                     return;
                 QFile::remove(folder + '/' + QString::fromLatin1(name));
             }
             throw std::runtime_error("the listing never put the subfolder first");
         }),
         QStringLiteral("it is a folder")},
        // Cut in its third directory, as a download cut short: the whole
        // pages before it are read, as the engine's tool reads them.
        {"three-page TIFF whose third page is cut", folder_with([](const QString& folder) {
             const QByteArray whole = tiff_bytes({line_image(QStringLiteral("Page one")), line_image(QStringLiteral("Page two")),
                                                  line_image(QStringLiteral("Page three"))},
                                                 folder + "/../whole.tif");
             write_entry(folder, "three.tif", whole.chopped(100));
         }),
         QString(), {QStringLiteral("Page one"), QStringLiteral("Page two")}, 0, {}, {}, english_row, true},
        {"100-page TIFF", folder_with([](const QString& folder) {
             std::vector<QImage> pages(99, blank_image(200, 100));
             pages.push_back(line_image(QStringLiteral("The last page")));
             write_entry(folder, "hundred.tif", tiff_bytes(pages, folder + "/../whole.tif"));
         }),
         QString(), {QStringLiteral("The last page")}},
        {"entry name holding a newline", text_entry_named("line\nbreak.png"), QString(), {text_line}},
        {"entry name holding a backslash", text_entry_named("back\\slash.png"), QString(), {text_line}},
        {"entry name holding *", text_entry_named("star*.png"), QString(), {text_line}},
        {"entry name holding [", text_entry_named("open[bracket.png"), QString(), {text_line}},
        {"entry name holding blanks", text_entry_named(" blanks  in the name .png"), QString(), {text_line}},
        {"entry name in Japanese", text_entry_named("日本語の名前.png"), QString(), {text_line}},
        {"entry name with bytes that are not UTF-8", text_entry_named("latin-1 \xE9t\xE9 \xFF.png"), QString(), {text_line}},
        {"folder path holding Japanese and blanks",
         [](const QString& work) {
             const QString folder = work + QStringLiteral("/日本語 の フォルダ  two blanks");
             require(QDir().mkpath(folder), "cannot make the folder");
             write_entry(folder, "page.png", encoded(line_image(text_line), "PNG"));
             return folder;
         },
         QString(), {text_line}},
        {"entry deleted after the listing, before its turn",
         folder_with([](const QString& folder) {
             for (int page = 1; page <= 16; ++page)
                 write_entry(folder, "page-" + QByteArray::number(page) + ".png",
                             encoded(line_image(QStringLiteral("Page number %1").arg(page)), "PNG"));
         }),
         QStringLiteral("No such file or directory"), {}, 0,
         [](const QString& folder) {
             const QString last = folder + QLatin1Char('/') + listed_names(folder).constLast();
             require(::unlink(QFile::encodeName(last).constData()) == 0, "cannot delete an entry");
         }},
    };
    return cases;
}

// The seven diagnostic lines a run on `path` with the language of `row` starts with.
bool starts_with_diagnostics(const QByteArray& output, const QString& path, int row)
{
    const QString label = lang_list1.at(row);
    const QByteArray language = lang_list2.value(label).toUtf8();
    const QList<QByteArray> lines = output.split('\n');
    return lines.size() > 7 && lines[0] == path.toUtf8() && lines[1] == (path + QStringLiteral("/*")).toUtf8()
           && lines[2] == label.toUtf8() && lines[3] == language && lines[4].startsWith("Will use tool 'Tesseract ")
           && lines[5].startsWith("Available languages: ") && lines[6] == "Will use lang '" + language + "'";
}

// `output` with each run's long list of installed languages cut short, for the log.
QByteArray without_language_list(QByteArray output)
{
    const QByteArray heading = "Available languages: ";
    for (qsizetype at = output.indexOf(heading); at >= 0; at = output.indexOf(heading, at + 1)) {
        const qsizetype end = output.indexOf('\n', at);
        output.replace(at + heading.size(), end - at - heading.size(), "...");
    }
    return output;
}

// What a run wrote after its seven diagnostic lines.
QByteArray texts_after_diagnostics(const QByteArray& run_output)
{
    qsizetype at = 0;
    for (int line = 0; line < 7; ++line) {
        const qsizetype end = run_output.indexOf('\n', at);
        // The diagnostics are still coming, so no text has: searched on from
        // indexOf's -1, the count would start again at the top and take a
        // diagnostic line for the first text.
        if (end < 0)
            return {};
        at = end + 1;
    }
    return run_output.mid(at);
}

}  // namespace

class HostileFoldersX11Test : public QObject {
    Q_OBJECT

private slots:
    void answers_then_runs_again_data();
    void answers_then_runs_again();
};

void HostileFoldersX11Test::answers_then_runs_again_data()
{
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < hostile_cases().size(); ++i)
        QTest::newRow(hostile_cases()[i].name) << int(i);
}

void HostileFoldersX11Test::answers_then_runs_again()
{
    QFETCH(int, index);
    const HostileCase& hostile = hostile_cases()[std::size_t(index)];

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString good_folder = work.filePath(QStringLiteral("good"));
    QVERIFY(QDir().mkpath(good_folder));
    save_image(line_image(good_line), good_folder + QStringLiteral("/good.png"));
    QString path;
    ToolRun tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    try {
        path = hostile.make(work.path());
        if (hostile.data_folder)
            environment.insert(QStringLiteral("TESSDATA_PREFIX"), hostile.data_folder(work.path()));
        if (hostile.as_the_tool) {
            tool = timed_tool_run(path + QLatin1Char('/') + listed_names(path).constFirst(), QStringLiteral("eng"));
            for (const QString& text : hostile.texts)
                require(tool.text.contains(text), QStringLiteral("the tool reads otherwise: ") + tool.text);
        }
    } catch (const std::exception& failure) {
        QFAIL(failure.what());
    }

    // The peak of the program and of the processes it reads the entries in.
    const QString peak_file = work.filePath(QStringLiteral("peak"));
    ProgramDriver program(environment_for_peak_memory(peak_file, environment), peak_memory_launcher);
    program.pick_language(hostile.row);
    program.type_path(path);

    QElapsedTimer clock;
    clock.start();  // from the key press: the time a person waits
    program.press_run();
    if (hostile.during_run) {
        QVERIFY2(program.wait_while_busy(
                     [&] { return texts_after_diagnostics(program.standard_output()).contains('\n'); }),
                 program.standard_error().constData());
        hostile.during_run(path);
    }
    const bool failing = !hostile.report.isEmpty();
    const auto answered = [&] {
        if (!program.standard_error().isEmpty() && hostile.note.isEmpty())
            return program.standard_error().endsWith('\n');
        if (failing)
            return false;
        const QString texts = QString::fromUtf8(texts_after_diagnostics(program.standard_output()));
        if (hostile.texts.isEmpty())  // an image with no text: one empty line
            return texts.endsWith(QLatin1Char('\n'));
        for (const QString& text : hostile.texts)
            if (!texts.contains(text))
                return false;
        return true;
    };
    // Waited for as long as the run lasts (the 100-page file is the longest), a
    // bad entry's answer no longer than the bound.
    program.wait_while_busy([&] { return answered() || (failing && clock.elapsed() >= answer_bound_ms); });
    const qint64 answer_ms = clock.elapsed();
    const bool in_time = answered();
    const QByteArray first_error = program.standard_error();
    const QByteArray first_output = program.standard_output();
    QVERIFY2(in_time, qPrintable(QStringLiteral("no answer within the bound: ") + one_line(first_output + first_error)));
    QVERIFY2(program.running(), "the program died");

    // The same window, a good folder: it still works.
    if (hostile.row != english_row)
        program.pick_language(english_row);
    program.type_path(good_folder);
    program.press_run();
    QVERIFY2(program.wait_for_standard_output(good_line.toUtf8()), program.standard_error().constData());
    const QString shown = program.result_text();
    program.close_window();
    QCOMPARE(program.wait_for_exit(), 0);
    const qint64 peak_kb = recorded_peak_kb(peak_file);

    const QByteArray output = program.standard_output();
    const QByteArray error = program.standard_error();
    qInfo("%s: answer in %lld ms, peak resident %lld MB", hostile.name, answer_ms, peak_kb / 1024);
    if (hostile.as_the_tool)
        qInfo("  the command-line tool: %lld ms, peak resident %lld MB", tool.milliseconds, tool.peak_kb / 1024);
    qInfo("  stdout: %s", qPrintable(one_line(without_language_list(output))));
    qInfo("  stderr: %s", qPrintable(one_line(error)));
    qInfo("  result area: %s", qPrintable(one_line(shown.toUtf8())));

    // Standard output: the first run's diagnostics and texts, then the good run's.
    const qsizetype second_run = output.indexOf((good_folder + QStringLiteral("\n") + good_folder + QStringLiteral("/*\n")).toUtf8());
    QVERIFY(second_run > 0);
    const QByteArray first_run = output.left(second_run);
    QVERIFY2(starts_with_diagnostics(first_run, path, hostile.row), qPrintable(one_line(first_run)));
    QVERIFY(starts_with_diagnostics(output.mid(second_run), good_folder, english_row));
    const QByteArray first_texts = texts_after_diagnostics(first_run);
    const QByteArray second_texts = texts_after_diagnostics(output.mid(second_run));
    QCOMPARE(second_texts, good_line.toUtf8() + '\n');

    // Standard error: one report for a failing run, naming what failed; nothing else.
    const QStringList reports = reports_in(error);
    if (failing) {
        QCOMPARE(reports.size(), 1);
        QCOMPARE(QString::fromUtf8(error), reports.constFirst());
        QVERIFY2(reports.constFirst().startsWith(QStringLiteral("Exception in handler print_txtval:\n")), qPrintable(error));
        QVERIFY2(reports.constFirst().contains(hostile.report), qPrintable(error));
        QCOMPARE(error, first_error);
    } else {
        if (hostile.note.isEmpty()) {
            QCOMPARE(error, QByteArray());
        } else {
            QVERIFY2(error.endsWith('\n') && error.count('\n') == 1, error.constData());
            QVERIFY2(QString::fromUtf8(error).contains(hostile.note), error.constData());
        }
        for (const QString& text : hostile.texts)
            QVERIFY2(QString::fromUtf8(first_texts).contains(text), first_texts.constData());
    }
    // The result area: exactly the texts written whole, of both runs, in order;
    // nothing for the entry that failed.
    QCOMPARE(shown, QString::fromUtf8(first_texts + second_texts));
    if (failing && !hostile.during_run)
        QCOMPARE(first_texts, QByteArray());

    if (failing)
        QVERIFY2(answer_ms < answer_bound_ms, qPrintable(QString::number(answer_ms)));
    if (hostile.peak_bound_kb > 0)
        QVERIFY2(peak_kb < hostile.peak_bound_kb, qPrintable(QString::number(peak_kb)));
}

QTEST_MAIN(HostileFoldersX11Test)
#include "hostile_folders_x11_test.moc"

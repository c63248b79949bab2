#include "test_support.h"

#include "app/image/image_file.h"
#include "test_time.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <stdexcept>
#include <unistd.h>
#include <utility>
#include <zlib.h>

namespace {

void require(bool condition, const QString& what)
{
    if (!condition)
        throw std::runtime_error(what.toStdString());
}

QByteArray big_endian(quint32 value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

// The signature and the 25 bytes of the header chunk.
constexpr qsizetype png_header_end = 8 + 25;

}  // namespace

QImage text_image(const QStringList& lines, const QString& family, int pixel_size)
{
    QFont font(family);
    font.setPixelSize(pixel_size);
    const QFontMetrics metrics(font);
    const int margin = pixel_size;
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    QImage image(width + 2 * margin, int(lines.size()) * metrics.lineSpacing() + 2 * margin, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    int baseline = margin + metrics.ascent();
    for (const QString& line : lines) {
        painter.drawText(margin, baseline, line);
        baseline += metrics.lineSpacing();
    }
    return image;
}

QImage blank_image(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

QByteArray png_of(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    require(image.save(&buffer, "PNG"), QStringLiteral("cannot encode a PNG"));
    return png;
}

QByteArray leptonica_bytes(std::uint8_t* data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    lept_free(data);
    return bytes;
}

QImage stored_for(const QImage& upright, int orientation)
{
    // Where the stored first row and first column are shown, as the EXIF standard names them.
    const QTransform inverse[] = {
        {},                              // 1 top, left
        QTransform::fromScale(-1, 1),    // 2 top, right
        QTransform().rotate(180),        // 3 bottom, right
        QTransform::fromScale(1, -1),    // 4 bottom, left
        QTransform(0, 1, 1, 0, 0, 0),    // 5 left, top
        QTransform().rotate(-90),        // 6 right, top
        QTransform(0, -1, -1, 0, 0, 0),  // 7 right, bottom
        QTransform().rotate(90),         // 8 left, bottom
    };
    return upright.transformed(inverse[orientation - 1]);
}

QImage decoded_page(const ImageFile& image)
{
    QImage page;
    image.for_each_page([&](Pix* pix) {
        const PixPtr grey(pixConvertTo8(pix, 0));
        page = QImage(pixGetWidth(grey.get()), pixGetHeight(grey.get()), QImage::Format_Grayscale8);
        for (int y = 0; y < page.height(); ++y) {
            const l_uint32* line = pixGetData(grey.get()) + std::size_t(y) * pixGetWpl(grey.get());
            for (int x = 0; x < page.width(); ++x)
                page.scanLine(y)[x] = uchar(GET_DATA_BYTE(line, x));
        }
    });
    return page;
}

void save_image(const QImage& image, const QString& path)
{
    if (path.endsWith(QLatin1String(".tif"))) {
        save_multipage_tiff({image}, path);
        return;
    }
    require(image.save(path), QStringLiteral("cannot write ") + path);
}

namespace {

// A page's samples as libtiff takes them, row by row.
struct TiffSamples {
    std::uint16_t bits = 8;
    std::uint16_t per_pixel = 1;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    bool alpha = false;
    qsizetype row_bytes = 0;
    QByteArray rows;
    std::vector<std::uint16_t> reds, greens, blues;  // a palette's colours
};

TiffSamples tiff_samples(const QImage& page, const TiffLayout& layout)
{
    TiffSamples samples;
    QImage image;
    if (page.format() == QImage::Format_Mono) {
        image = page;
        samples.bits = 1;
        samples.photometric = qGray(image.color(0)) < 128 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE;
    } else if (page.format() == QImage::Format_Grayscale8 || page.format() == QImage::Format_Grayscale16) {
        image = page;
        samples.bits = page.format() == QImage::Format_Grayscale8 ? 8 : 16;
    } else if (page.format() == QImage::Format_Indexed8) {
        image = page;
        samples.photometric = PHOTOMETRIC_PALETTE;
        for (int index = 0; index < 256; ++index) {
            const QRgb colour = index < page.colorCount() ? page.color(index) : qRgb(0, 0, 0);
            samples.reds.push_back(std::uint16_t(qRed(colour) * 257));
            samples.greens.push_back(std::uint16_t(qGreen(colour) * 257));
            samples.blues.push_back(std::uint16_t(qBlue(colour) * 257));
        }
    } else if (page.hasAlphaChannel() && layout.grey_and_alpha) {
        image = page.convertToFormat(QImage::Format_ARGB32);
        samples.per_pixel = 2;
        samples.alpha = true;
        samples.row_bytes = 2 * image.width();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                samples.rows += char(qGray(pixel));
                samples.rows += char(qAlpha(pixel));
            }
        return samples;
    } else if (page.hasAlphaChannel()) {
        image = page.convertToFormat(page.format() == QImage::Format_RGBA64 ? QImage::Format_RGBA64
                                                                              : QImage::Format_RGBA8888);
        samples.bits = page.format() == QImage::Format_RGBA64 ? 16 : 8;
        samples.per_pixel = 4;
        samples.alpha = true;
        samples.photometric = PHOTOMETRIC_RGB;
    } else {
        image = page.convertToFormat(QImage::Format_RGB888);
        samples.per_pixel = 3;
        samples.photometric = PHOTOMETRIC_RGB;
    }
    samples.row_bytes = (qsizetype(image.width()) * samples.bits * samples.per_pixel + 7) / 8;
    for (int y = 0; y < image.height(); ++y)
        samples.rows.append(reinterpret_cast<const char*>(image.constScanLine(y)), samples.row_bytes);
    return samples;
}

void write_tiff_page(TIFF* tiff, const QImage& image, const TiffLayout& layout, bool reduced, const QString& path)
{
    const TiffSamples samples = tiff_samples(image, layout);
    const bool ycbcr = layout.compression == COMPRESSION_JPEG && samples.photometric == PHOTOMETRIC_RGB;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(image.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(image.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, samples.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples.per_pixel);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, ycbcr ? PHOTOMETRIC_YCBCR : samples.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
    if (ycbcr)
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    if (samples.alpha) {
        const std::uint16_t unassociated = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &unassociated);
    }
    if (!samples.reds.empty())
        TIFFSetField(tiff, TIFFTAG_COLORMAP, samples.reds.data(), samples.greens.data(), samples.blues.data());
    if (layout.orientation != 1)
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, layout.orientation);
    if (layout.resolution > 0) {
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, layout.resolution);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, layout.resolution);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    if (reduced)
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    const char* rows = samples.rows.constData();
    if (layout.tile_side == 0) {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(image.height()));
        for (int row = 0; row < image.height(); ++row)
            require(TIFFWriteScanline(tiff, const_cast<char*>(rows + row * samples.row_bytes), std::uint32_t(row)) == 1,
                    QStringLiteral("cannot write ") + path);
    } else {
        // Beyond the page's edge, an edge tile repeats the page's last column and row.
        const int side = layout.tile_side;
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, std::uint32_t(side));
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, std::uint32_t(side));
        const qsizetype pixel_bits = qsizetype(samples.bits) * samples.per_pixel;
        const qsizetype tile_row_bytes = qsizetype(TIFFTileRowSize(tiff));
        QByteArray tile(qsizetype(TIFFTileSize(tiff)), '\0');
        for (int y = 0; y < image.height(); y += side)
            for (int x = 0; x < image.width(); x += side) {
                for (int row = 0; row < side; ++row) {
                    const char* from = rows + qsizetype(std::min(y + row, image.height() - 1)) * samples.row_bytes;
                    char* to = tile.data() + row * tile_row_bytes;
                    const qsizetype start = x * pixel_bits / 8;
                    const qsizetype on_page = std::min(tile_row_bytes, samples.row_bytes - start);
                    std::memcpy(to, from + start, std::size_t(on_page));
                    for (qsizetype byte = on_page; pixel_bits >= 8 && byte < tile_row_bytes; ++byte)
                        to[byte] = to[on_page - pixel_bits / 8 + (byte - on_page) % (pixel_bits / 8)];
                }
                require(TIFFWriteTile(tiff, tile.data(), std::uint32_t(x), std::uint32_t(y), 0, 0) != -1,
                        QStringLiteral("cannot write ") + path);
            }
    }
    require(TIFFWriteDirectory(tiff) == 1, QStringLiteral("cannot write ") + path);
}

}  // namespace

void save_tiff(const std::vector<QImage>& pages, const QString& path, const TiffLayout& layout, const char* mode)
{
    // Written in one pass: appending page by page (Leptonica's "a" mode) walks
    // every directory before it again, minutes for a few thousand pages.
    struct TiffCloser {
        void operator()(TIFF* tiff) const { TIFFClose(tiff); }
    };
    const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(QFile::encodeName(path).constData(), mode));
    require(tiff != nullptr, QStringLiteral("cannot write ") + path);
    for (const QImage& page : pages) {
        write_tiff_page(tiff.get(), page, layout, false, path);
        for (int copy = 1; copy <= layout.reduced_copies; ++copy)
            write_tiff_page(tiff.get(),
                            page.scaled(std::max(1, page.width() >> copy), std::max(1, page.height() >> copy),
                                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                            layout, true, path);
    }
}

void save_multipage_tiff(const std::vector<QImage>& pages, const QString& path, const char* mode,
                         std::uint16_t compression, int orientation)
{
    save_tiff(pages, path, {.compression = compression, .orientation = orientation}, mode);
}

namespace {

quint32 little_endian_at(const QByteArray& bytes, qsizetype at, int length)
{
    require(at >= 0 && at + length <= bytes.size(), QStringLiteral("a TIFF field past the end"));
    quint32 value = 0;
    for (int byte = length - 1; byte >= 0; --byte)
        value = value << 8 | quint8(bytes[at + byte]);
    return value;
}

}  // namespace

std::vector<qsizetype> tiff_link_positions(const QByteArray& tiff)
{
    require(tiff.startsWith("II*"), QStringLiteral("not a little-endian classic TIFF"));
    std::vector<qsizetype> links = {4};
    for (quint32 directory = little_endian_at(tiff, 4, 4); directory != 0;
         directory = little_endian_at(tiff, links.back(), 4)) {
        links.push_back(qsizetype(directory) + 2 + 12 * qsizetype(little_endian_at(tiff, directory, 2)));
        require(links.size() < 10000, QStringLiteral("the TIFF's chain loops"));
    }
    return links;
}

qsizetype tiff_value_position(const QByteArray& tiff, quint16 tag, int page)
{
    const quint32 directory = little_endian_at(tiff, tiff_link_positions(tiff).at(std::size_t(page)), 4);
    for (quint32 entry = 0; entry < little_endian_at(tiff, directory, 2); ++entry) {
        const qsizetype at = qsizetype(directory) + 2 + 12 * qsizetype(entry);
        if (little_endian_at(tiff, at, 2) == tag)
            return at + 8;
    }
    throw std::runtime_error("no such tag in the page's directory");
}

void put_little_endian(QByteArray& bytes, qsizetype at, quint32 value, int length)
{
    for (int byte = 0; byte < length; ++byte)
        bytes[at + byte] = char(value >> (8 * byte));
}

QByteArray with_tiff_sides(QByteArray tiff, quint32 width, quint32 height, int page)
{
    for (const auto& [tag, value] : {std::pair{TIFFTAG_IMAGEWIDTH, width}, std::pair{TIFFTAG_IMAGELENGTH, height},
                                     std::pair{TIFFTAG_ROWSPERSTRIP, height}}) {
        const qsizetype at = tiff_value_position(tiff, quint16(tag), page);
        put_little_endian(tiff, at - 6, TIFF_LONG, 2);  // the entry's type, before its count
        put_little_endian(tiff, at, value);
    }
    return tiff;
}

QStringList listed_names(const QString& folder)
{
    struct FolderCloser {
        void operator()(DIR* dir) const { closedir(dir); }
    };
    const std::unique_ptr<DIR, FolderCloser> dir(opendir(QFile::encodeName(folder).constData()));
    require(dir != nullptr, QStringLiteral("cannot list ") + folder);
    QStringList names;
    while (const dirent* entry = readdir(dir.get()))
        if (entry->d_name[0] != '.')
            names << QFile::decodeName(entry->d_name);
    return names;
}

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    require(file.open(QIODevice::ReadOnly), QStringLiteral("cannot read ") + path);
    return file.readAll();
}

void write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    require(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(), QStringLiteral("cannot write ") + path);
}

void write_padded_with_zeros(const QString& path, const QByteArray& bytes, qint64 size)
{
    QFile file(path);
    require(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.resize(size),
            QStringLiteral("cannot write ") + path);
}

QByteArray png_declaring(int width, int height, bool colour)
{
    QByteArray header(13, '\0');
    for (int i = 0; i < 4; ++i) {
        header[i] = char(quint32(width) >> (24 - 8 * i));
        header[4 + i] = char(quint32(height) >> (24 - 8 * i));
    }
    header[8] = 8;  // 8 bits a sample
    header[9] = colour ? 2 : 0;  // RGB or grey
    // A little deflated data: enough to start decoding, far too little for the image.
    QByteArray raw(4096, '\0');
    QByteArray deflated(int(compressBound(uLong(raw.size()))), '\0');
    uLongf deflated_size = uLongf(deflated.size());
    compress(reinterpret_cast<Bytef*>(deflated.data()), &deflated_size, reinterpret_cast<const Bytef*>(raw.constData()),
             uLong(raw.size()));
    deflated.resize(int(deflated_size));

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += png_chunk("IHDR", header);
    png += png_chunk("IDAT", deflated);
    png += png_chunk("IEND", {});
    return png;
}

QByteArray png_chunk(const char* type, const QByteArray& data)
{
    const QByteArray body = QByteArray(type, 4) + data;
    return big_endian(quint32(data.size())) + body
           + big_endian(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
}

QByteArray with_png_chunk(const QByteArray& png, const char* type, const QByteArray& data)
{
    return png.left(png_header_end) + png_chunk(type, data) + png.mid(png_header_end);
}

QByteArray png_cut_in_text_declaring(quint32 length)
{
    return png_declaring(100, 100).left(png_header_end) + big_endian(length) + "tEXtComment" + QByteArray(1, '\0')
           + QByteArray(92, 'x');
}

QString system_tessdata()
{
    tesseract::TessBaseAPI engine;
    engine.SetVariable("debug_file", "/dev/null");
    engine.Init(nullptr, "");
    return QString::fromLocal8Bit(engine.GetDatapath());
}

QString data_folder_with(const QString& folder, const QStringList& languages)
{
    const QString data = folder + QStringLiteral("/tessdata");
    require(QDir().mkpath(data), QStringLiteral("cannot make ") + data);
    const QString source = system_tessdata();
    for (const QString& language : languages) {
        const QString name = language + QStringLiteral(".traineddata");
        require(QFile::link(QDir(source).filePath(name), QDir(data).filePath(name)), QStringLiteral("cannot link ") + name);
    }
    return data;
}

double character_error_rate(const QString& read, const QString& expected)
{
    const auto characters = [](const QString& text) {
        QList<uint> kept = text.toUcs4();
        kept.removeIf([](uint character) { return QChar::isSpace(char32_t(character)); });
        return kept;
    };
    const QList<uint> from = characters(read);
    const QList<uint> to = characters(expected);
    if (to.isEmpty())
        return from.isEmpty() ? 0.0 : 1.0;
    // Levenshtein's distance, one row of the table at a time.
    std::vector<qsizetype> row(std::size_t(to.size()) + 1);
    for (std::size_t j = 0; j < row.size(); ++j)
        row[j] = qsizetype(j);
    for (const uint character : from) {
        qsizetype diagonal = row[0];
        ++row[0];
        for (std::size_t j = 1; j < row.size(); ++j) {
            const qsizetype above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (character == to[qsizetype(j) - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return std::min(1.0, double(row.back()) / double(to.size()));
}

namespace {

// What one of the engine's command-line tools prints.
QString tool_output(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.setProcessEnvironment(command_line_tool_environment());
    process.start(tool, arguments);
    const QString command = tool + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
    const bool ended = wait_for_end(process);
    if (!ended && process.error() != QProcess::FailedToStart) {
        fail_current_row(command + QStringLiteral(" had not ended when the test's time ran out"));
        return {};
    }
    if (!ended || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        fail_current_row(command + QStringLiteral(" failed: ") + process.errorString() + QStringLiteral("; ")
                         + QString::fromLocal8Bit(process.readAllStandardError()));
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString tesseract_output(const QStringList& arguments)
{
    return tool_output(QStringLiteral("tesseract"), arguments);
}

}  // namespace

void fail_current_row(const QString& what)
{
    QTest::qFail(what.toUtf8().constData(), __FILE__, __LINE__);
}

qint64 status_field_kb(qint64 pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        fail_current_row(QStringLiteral("cannot read the status of process %1").arg(pid));
        return -1;
    }
    const QRegularExpression line(QStringLiteral("^%1:\\s*(\\d+) kB$").arg(QLatin1String(field)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
    if (!match.hasMatch()) {
        fail_current_row(QStringLiteral("no %1 in the status of process %2").arg(QLatin1String(field)).arg(pid));
        return -1;
    }
    return match.captured(1).toLongLong();
}

QProcessEnvironment command_line_tool_environment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    return environment;
}

QString cli_text(const QString& image, const QString& language)
{
    QString text = tesseract_output({image, QStringLiteral("stdout"), QStringLiteral("-l"), language});
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

QStringList cli_languages()
{
    QStringList lines = tesseract_output({QStringLiteral("--list-langs")}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        lines.removeFirst();  // "List of available languages in ..."
    return lines;
}

QStringList write_in_listing_order(const QString& folder, const std::vector<QImage>& images)
{
    require(QDir().mkpath(folder), QStringLiteral("cannot make ") + folder);
    for (std::size_t image = 0; image < images.size(); ++image)
        write_file(folder + QStringLiteral("/page-%1.png").arg(image + 1), QByteArray());
    const QStringList names = listed_names(folder);
    require(std::size_t(names.size()) == images.size(), QStringLiteral("other entries in ") + folder);
    QStringList paths;
    for (std::size_t image = 0; image < images.size(); ++image) {
        paths << folder + QLatin1Char('/') + names.at(qsizetype(image));
        // Written in place, the entry keeps its place in the listing.
        write_file(paths.constLast(), png_of(images[image]));
    }
    require(listed_names(folder) == names, QStringLiteral("the listing of ") + folder + QStringLiteral(" changed"));
    return paths;
}

void write_trained_data_cut_before_lower_case(const QString& data_folder, const QString& language)
{
    // Taken apart and put together by the engine's own combine_tessdata, in a
    // scratch folder: it leaves a copy of its own behind (NAME.__tmp__).
    QTemporaryDir scratch;
    require(scratch.isValid(), QStringLiteral("cannot make a scratch folder"));
    const QString data = scratch.filePath(QStringLiteral("cut.traineddata"));
    const QString characters = scratch.filePath(QStringLiteral("cut.lstm-unicharset"));
    require(QFile::copy(QDir(system_tessdata()).filePath(QStringLiteral("eng.traineddata")), data),
            QStringLiteral("cannot copy the English trained data"));
    tool_output(QStringLiteral("combine_tessdata"), {QStringLiteral("-e"), data, characters});
    // A count, then one line a character, the character first: "a 3 ..."
    QList<QByteArray> lines = file_bytes(characters).split('\n');
    qsizetype kept = 1;
    while (kept < lines.size() && !lines[kept].isEmpty() && !std::islower(static_cast<unsigned char>(lines[kept][0])))
        ++kept;
    require(kept > 1 && kept < lines.size() && !lines[kept].isEmpty(),
            QStringLiteral("no lower-case letter in the English character set"));
    lines = lines.mid(0, kept);
    lines[0] = QByteArray::number(kept - 1);
    write_file(characters, lines.join('\n') + '\n');
    tool_output(QStringLiteral("combine_tessdata"), {QStringLiteral("-o"), data, characters});
    const QString target = QDir(data_folder).filePath(language + QStringLiteral(".traineddata"));
    QFile::remove(target);
    require(QFile::copy(data, target), QStringLiteral("cannot write ") + target);
}

QByteArray as_unprivileged_user(const std::function<QByteArray()>& body)
{
    int channel[2];
    require(pipe(channel) == 0, QStringLiteral("cannot make a pipe"));
    const passwd* nobody = getpwnam("nobody");
    require(geteuid() != 0 || nobody, QStringLiteral("no user nobody to drop to"));
    const pid_t child = fork();
    require(child != -1, QStringLiteral("cannot fork"));
    if (child == 0) {
        close(channel[0]);
        // Groups first: once the user is nobody, it may change them no more.
        if (geteuid() == 0
            && (setgroups(0, nullptr) != 0 || setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0
                || setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0))
            _exit(2);
        const QByteArray result = body();
        const bool written = write(channel[1], result.constData(), std::size_t(result.size())) == result.size();
        _exit(written ? 0 : 3);
    }
    close(channel[1]);
    QByteArray result;
    char buffer[4096];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) != 0;)
        if (got > 0)
            result.append(buffer, got);
        else if (errno != EINTR)
            break;
    close(channel[0]);
    int status = 0;
    require(waitpid(child, &status, 0) == child, QStringLiteral("lost the child"));
    require(WIFEXITED(status) && WEXITSTATUS(status) == 0,
            QStringLiteral("the unprivileged child failed (status %1)").arg(status));
    return result;
}

void make_reachable_by_anyone(const QString& folder)
{
    require(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                              | QFileDevice::ReadOther | QFileDevice::ExeOther),
            QStringLiteral("cannot open ") + folder);
}

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer keeps freed memory mapped in its quarantine, up to
// 256 MB, and unmaps the oldest as more is freed: headroom that no limit set
// on what is mapped would count.
extern "C" void __sanitizer_purge_allocator();
#endif

AddressSpaceLimit::AddressSpaceLimit(std::size_t headroom_bytes)
{
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_purge_allocator();
#endif
    QFile statm(QStringLiteral("/proc/self/statm"));
    require(statm.open(QIODevice::ReadOnly), QStringLiteral("cannot read /proc/self/statm"));
    const unsigned long long mapped = statm.readAll().split(' ').constFirst().toULongLong() * sysconf(_SC_PAGESIZE);
    rlimit limit {};
    require(getrlimit(RLIMIT_AS, &limit) == 0, QStringLiteral("cannot read the address-space limit"));
    saved_ = limit.rlim_cur;
    limit.rlim_cur = mapped + headroom_bytes;
    require(setrlimit(RLIMIT_AS, &limit) == 0, QStringLiteral("cannot limit the address space"));
}

AddressSpaceLimit::~AddressSpaceLimit()
{
    rlimit limit {};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = saved_;
    setrlimit(RLIMIT_AS, &limit);
}

StreamCapture::StreamCapture(int fd) : fd_(fd), saved_(dup(fd))
{
    char name[] = "/tmp/folder-ocr-capture-XXXXXX";
    const int file = mkstemp(name);
    require(saved_ != -1 && file != -1, QStringLiteral("cannot capture a stream"));
    path_ = name;
    dup2(file, fd_);
    close(file);
}

StreamCapture::~StreamCapture()
{
    dup2(saved_, fd_);
    close(saved_);
    unlink(path_.c_str());
}

QString StreamCapture::text() const
{
    QFile file(QString::fromStdString(path_));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

ScopedEnvironment::ScopedEnvironment(const char* name, const QByteArray& value)
    : name_(name), old_value_(qgetenv(name)), was_set_(qEnvironmentVariableIsSet(name))
{
    qputenv(name, value);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (was_set_)
        qputenv(name_.constData(), old_value_);
    else
        qunsetenv(name_.constData());
}

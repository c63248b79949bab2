#include "held_pages.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRandomGenerator>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// `image` as it comes back from a JPEG of `quality`.
QImage through_jpeg(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return QImage::fromData(bytes, "JPEG").convertToFormat(QImage::Format_RGB32);
}

// `page` with each pixel's channels scaled by `light(x, y)` (0..1).
template <typename Light>
QImage lit(const QImage& page, Light light)
{
    QImage image = page.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double l = light(x, y);
            const QRgb pixel = line[x];
            line[x] = qRgb(int(qRed(pixel) * l), int(qGreen(pixel) * l), int(qBlue(pixel) * l));
        }
    }
    return image;
}

// Smooth random relief in 0..1 over `width` x `height`: value noise of
// `octaves` octaves, the coarsest of 4 x 3 cells, each finer one of twice as
// many and half the weight, as clouds and landscapes look from afar.
std::vector<float> relief(int width, int height, quint32 seed, int octaves)
{
    std::vector<float> sum(std::size_t(width) * height, 0.0f);
    QRandomGenerator random(seed);
    float weight = 1, total = 0;
    for (int octave = 0; octave < octaves; ++octave) {
        QImage cells((4 << octave) + 1, (3 << octave) + 1, QImage::Format_Grayscale8);
        for (int y = 0; y < cells.height(); ++y)
            for (int x = 0; x < cells.width(); ++x)
                cells.scanLine(y)[x] = uchar(random.bounded(256));
        const QImage smooth = cells.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (int y = 0; y < height; ++y) {
            const uchar* line = smooth.constScanLine(y);
            float* out = &sum[std::size_t(y) * width];
            for (int x = 0; x < width; ++x)
                out[x] += weight * line[x] / 255.0f;
        }
        total += weight;
        weight /= 2;
    }
    for (float& value : sum)
        value /= total;
    return sum;
}

QRgb mixed(QRgb from, QRgb to, double share)
{
    share = std::clamp(share, 0.0, 1.0);
    return qRgb(int(qRed(from) + (qRed(to) - qRed(from)) * share), int(qGreen(from) + (qGreen(to) - qGreen(from)) * share),
                int(qBlue(from) + (qBlue(to) - qBlue(from)) * share));
}

}  // namespace

QImage turned(const QImage& page, int degrees)
{
    return page.transformed(QTransform().rotate(degrees));
}

QImage skewed(const QImage& page, double degrees)
{
    const QTransform turn = QTransform().rotate(degrees);
    const QRect bounds = turn.mapRect(page.rect());
    QImage image(bounds.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(-bounds.topLeft());
    painter.setTransform(turn, true);
    painter.drawImage(0, 0, page);
    return image;
}

QImage shaded(const QImage& page, double darkest)
{
    const int width = page.width();
    return lit(page, [&](int x, int) { return 1.0 - (1.0 - darkest) * x / std::max(1, width - 1); });
}

QImage vertical_columns(const QStringList& columns, const QString& family, int pixel_size)
{
    QFont font(family);
    font.setPixelSize(pixel_size);
    // Set solid, as books are: one em from character to character, and a
    // column and a half of white between columns, so that the columns and not
    // the rows are what the page shows as its lines.
    const int step = pixel_size;
    const int column_width = pixel_size * 2;
    const int margin = pixel_size;
    qsizetype longest = 0;
    for (const QString& column : columns)
        longest = std::max(longest, column.size());
    QImage image(int(columns.size()) * column_width + 2 * margin, int(longest) * step + 2 * margin,
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const int left = image.width() - margin - int(c + 1) * column_width + (column_width - pixel_size) / 2;
        for (qsizetype i = 0; i < columns[c].size(); ++i) {
            QRect cell(left, margin + int(i) * step, pixel_size, step);
            // Vertical setting puts the full stop and the comma in the cell's
            // upper right, where the horizontal form has them lower left.
            if (columns[c][i] == QChar(0x3002) || columns[c][i] == QChar(0x3001))
                cell.translate(pixel_size / 2, -pixel_size / 2);
            painter.drawText(cell, Qt::AlignCenter, QString(columns[c][i]));
        }
    }
    return image;
}

QImage curled(const QImage& page, int depth)
{
    const QImage source = page.convertToFormat(QImage::Format_RGB32);
    const int width = source.width();
    const int height = source.height();
    // The flat part of the page, then the part that turns away towards the
    // spine, seen foreshortened to four fifths of its width: at its start as
    // wide as the flat part, at the spine half as wide again.
    constexpr double flat = 0.45;
    constexpr double foreshortened = 0.8;
    const int curl_width = int((1 - flat) * width * foreshortened);
    const int flat_width = int(flat * width);
    QImage image(flat_width + curl_width, height + depth, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double from_middle = std::abs(2.0 * y / image.height() - 1.0);
        for (int x = 0; x < image.width(); ++x) {
            double sx = x;
            double drop = 0;
            if (x > flat_width) {
                const double v = double(x - flat_width) / curl_width;
                sx = flat_width + (foreshortened * v + (1 - foreshortened) * v * v) * (width - flat_width);
                drop = depth * v * v * (0.4 + 0.6 * from_middle);
            }
            const double sy = y - drop;
            const int x0 = int(std::floor(sx));
            const int y0 = int(std::floor(sy));
            if (x0 < 0 || y0 < 0 || x0 + 1 >= width || y0 + 1 >= height)
                continue;
            const double fx = sx - x0;
            const double fy = sy - y0;
            const QRgb top = mixed(source.pixel(x0, y0), source.pixel(x0 + 1, y0), fx);
            const QRgb bottom = mixed(source.pixel(x0, y0 + 1), source.pixel(x0 + 1, y0 + 1), fx);
            line[x] = mixed(top, bottom, fy);
        }
    }
    return image;
}

QImage stacked(const QImage& top, const QImage& bottom)
{
    QImage image(std::max(top.width(), bottom.width()), top.height() + bottom.height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, top);
    painter.drawImage(0, top.height(), bottom);
    return image;
}

QImage label_image(const QString& text, QSize size, const QString& family, int pixel_size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(family);
    font.setPixelSize(pixel_size);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

QImage cropped_to_ink(const QImage& page)
{
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    int left = grey.width(), right = -1, top = grey.height(), bottom = -1;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            if (line[x] < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return page;
    return page.copy(QRect(QPoint(left, top), QPoint(right, bottom)));
}

QImage grainy(const QImage& page)
{
    QImage image = page.convertToFormat(QImage::Format_RGB32);
    std::mt19937 random(7);
    std::normal_distribution<double> grain(0, 80);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int value = std::clamp(int(qGray(line[x]) + grain(random)), 0, 255);
            line[x] = qRgb(value, value, value);
        }
    }
    return through_jpeg(image, 10);
}

QImage phone_photo(const QImage& page)
{
    const int width = page.width() * 5 / 4;
    const int height = page.height() * 5 / 4;
    QImage photo(width, height, QImage::Format_RGB32);
    // Dark wood: brown, with the grain running across, in cells of 8 pixels
    // (one more for the last pixels of a width that 8 does not divide).
    const int wood_width = (width + 7) / 8;
    const std::vector<float> wood = relief(wood_width, height, 11, 5);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = mixed(qRgb(52, 32, 20), qRgb(96, 62, 38), wood[std::size_t(y) * wood_width + x / 8]);
    }
    // The page a little foreshortened: its top edge nearer the camera's far
    // side, so narrower, and turned by under a degree.
    const double w = page.width(), h = page.height();
    const double left = (width - w) / 2, top = (height - h) / 2;
    QTransform placed;
    if (QTransform::quadToQuad(QPolygonF({QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h)}),
                               QPolygonF({QPointF(left + 0.03 * w, top + 0.01 * h), QPointF(left + 0.97 * w, top),
                                          QPointF(left + w, top + h), QPointF(left, top + 0.99 * h)}),
                               placed)) {
        QImage paper = page.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < paper.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(paper.scanLine(y));
            for (int x = 0; x < paper.width(); ++x)
                line[x] = qRgb(qRed(line[x]) * 250 / 255, qGreen(line[x]) * 242 / 255, qBlue(line[x]) * 226 / 255);
        }
        QPainter painter(&photo);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(placed);
        painter.drawImage(0, 0, paper);
    }
    // The lamp on the upper left: light falling to 0.8 at the far corner.
    const double reach = std::hypot(width, height);
    photo = lit(photo, [&](int x, int y) { return 1.0 - 0.2 * std::hypot(x, y) / reach; });
    return through_jpeg(photo, 70);
}

QImage beside_dark_photo(const QImage& page)
{
    const int margin = std::max(20, page.height() / 12);
    const int side = std::min(page.height() - 2 * margin, page.width() / 2);
    QImage image(page.width() + side + margin, page.height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, page);
    // A night street: dark, with a few lights in it.
    const std::vector<float> dark = relief(side, side, 5, 6);
    QImage photo(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const double value = dark[std::size_t(y) * side + x];
            line[x] = value > 0.72 ? qRgb(230, 200, 120) : mixed(qRgb(8, 10, 20), qRgb(70, 60, 55), value);
        }
    }
    painter.drawImage(page.width(), margin, photo);
    return image;
}

QImage under_banner(const QImage& page, const QString& title)
{
    const int banner = std::max(80, page.height() / 4);
    QImage image(page.width(), page.height() + banner, QImage::Format_RGB32);
    image.fill(qRgb(28, 34, 64));
    QPainter painter(&image);
    painter.drawImage(0, banner, page);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(banner * 2 / 5);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, page.width(), banner), Qt::AlignCenter, title);
    return image;
}

QImage in_black_border(const QImage& page)
{
    // Wider on the left and at the bottom, where the page lay off the glass,
    // its inner edge ragged as a lid's shadow is.
    const int left = std::max(12, page.width() / 20);
    const int bottom = std::max(12, page.height() / 25);
    const int top = std::max(4, page.height() / 80);
    QImage image(page.width() + left, page.height() + top + bottom, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.drawImage(left, top, page);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    QRandomGenerator random(3);
    for (int y = 0; y < image.height(); y += 6)
        painter.drawRect(left - 2, y, int(random.bounded(6)), 6);
    return image;
}

QImage bilevel(const QImage& page)
{
    // A printed photo is a screen of dots, here 45 degrees and 6 pixels
    // apart (some 50 lines an inch at 300 dpi); ink and paper, greyed a little
    // by the scan, stay black and white.
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    QImage image(grey.size(), QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    constexpr double period = 6;
    const double frequency = 2 * M_PI / period / std::sqrt(2.0);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            const double screen = 128 + 100 * std::cos(frequency * (x + y)) * std::cos(frequency * (x - y));
            image.setPixel(x, y, line[x] < screen ? 1 : 0);
        }
    }
    return image;
}

QImage bar_chart(const QString& title, const QStringList& labels)
{
    constexpr int bar = 120;
    const int width = int(labels.size()) * (bar + 60) + 220;
    constexpr int height = 760;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 20, width, 60), Qt::AlignCenter, title);
    font.setPixelSize(28);
    painter.setFont(font);
    const int base = height - 120;
    const int axis = 150;
    painter.drawLine(axis, 110, axis, base);
    painter.drawLine(axis, base, width - 40, base);
    for (int tick = 0; tick <= 4; ++tick) {
        const int y = base - tick * 120;
        painter.drawLine(axis - 10, y, axis, y);
        painter.drawText(QRect(20, y - 20, axis - 40, 40), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(tick * 25));
    }
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const int value = 30 + int(i * 37 % 65);
        const int x = axis + 50 + int(i) * (bar + 60);
        const int top = base - value * 480 / 100;
        painter.fillRect(x, top, bar, base - top, QColor(60, 90, 160));
        painter.drawText(QRect(x - 30, top - 40, bar + 60, 36), Qt::AlignCenter, QString::number(value));
        painter.drawText(QRect(x - 30, base + 14, bar + 60, 40), Qt::AlignCenter, labels[i]);
    }
    return image;
}

QImage cloud_photo(int width, int height, quint32 seed)
{
    const std::vector<float> clouds = relief(width, height, seed, 7);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const QRgb sky = mixed(qRgb(40, 90, 170), qRgb(130, 180, 230), double(y) / height);
        for (int x = 0; x < width; ++x) {
            const double cloud = (clouds[std::size_t(y) * width + x] - 0.45) / 0.2;
            line[x] = mixed(sky, qRgb(245, 245, 250), cloud);
        }
    }
    return image;
}

QImage earth_photo(int width, int height, quint32 seed)
{
    const std::vector<float> ground = relief(width, height, seed, 8);
    const std::vector<float> cover = relief(width, height, seed + 1, 5);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::size_t at = std::size_t(y) * width + x;
            const QRgb land = cover[at] > 0.5 ? mixed(qRgb(20, 50, 15), qRgb(110, 140, 60), ground[at])
                                              : mixed(qRgb(70, 55, 40), qRgb(190, 170, 140), ground[at]);
            line[x] = land;
        }
    }
    return image;
}

QImage noise_photo(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(128, 48);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x)
            line[x] = uchar(std::clamp(int(noise(random)), 0, 255));
    }
    return image;
}

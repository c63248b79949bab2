#include "held_pages.h"

#include <QFont>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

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
    QImage image = page.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double light = 1.0 - (1.0 - darkest) * x / std::max(1, width - 1);
            const QRgb pixel = line[x];
            line[x] = qRgb(int(qRed(pixel) * light), int(qGreen(pixel) * light), int(qBlue(pixel) * light));
        }
    }
    return image;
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

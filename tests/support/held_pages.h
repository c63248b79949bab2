#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// Pages as a person holds them, made from an upright page drawn by text_image:
// turned, skewed, in uneven light, and Japanese set in vertical columns.

// `page` turned clockwise by `degrees` (a multiple of 90).
QImage turned(const QImage& page, int degrees);
// `page` turned clockwise by a small angle, the corners filled with white, as a
// page put on the glass at an angle.
QImage skewed(const QImage& page, double degrees);
// `page` with light falling off from full on the left to `darkest` (0..1) of
// it on the right, as a photo with a shadow across it.
QImage shaded(const QImage& page, double darkest);
// `columns` set vertically as a Japanese book does: each column top to bottom,
// one character at a time, the first column on the right.
QImage vertical_columns(const QStringList& columns, const QString& family, int pixel_size);


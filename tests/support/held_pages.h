#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// Pages as a person holds them, made from an upright page drawn by text_image:
// turned, at an angle, curled, cropped, grainy, in uneven light, photographed,
// beside dark areas, and Japanese set in vertical columns; and photos with no
// text at all.

// `page` turned clockwise by `degrees` (a multiple of 90).
QImage turned(const QImage& page, int degrees);
// `page` turned clockwise by any angle, the canvas grown to hold it and its
// corners filled with white, as a page put on the glass or on a desk at an angle.
QImage skewed(const QImage& page, double degrees);
// `page` with light falling off from full on the left to `darkest` (0..1) of
// it on the right, as a photo with a shadow across it.
QImage shaded(const QImage& page, double darkest);
// `columns` set vertically as a Japanese book does: each column top to bottom,
// one character at a time, the first column on the right.
QImage vertical_columns(const QStringList& columns, const QString& family, int pixel_size);

// `page` as an open book's page photographed from above: its lines bend down
// towards the spine on the right, by up to `depth` pixels at the spine, more
// at the top and bottom of the page than in its middle, and crowd together
// where the paper turns away.
QImage curled(const QImage& page, int depth);
// `page` cut to the box of its ink, with no margin at all.
QImage cropped_to_ink(const QImage& page);
// `top` above `bottom`, on white.
QImage stacked(const QImage& top, const QImage& bottom);
// A label as a printer makes it for a part or a box: `text` centred on white
// `size`, in `family` at `pixel_size`.
QImage label_image(const QString& text, QSize size, const QString& family, int pixel_size);
// `page` with grain (random specks of grey over paper and ink alike), then
// saved and read back as a JPEG of quality 10.
QImage grainy(const QImage& page);
// `page` photographed with a phone held over a desk: on dark wood, a little
// foreshortened, the paper warm and its light falling off towards a corner,
// with the noise of a JPEG of quality 70.
QImage phone_photo(const QImage& page);

// Dark areas that are no uneven light, around an upright `page`: a dark photo
// beside it, a dark banner with a white title above it, a black border as a
// scanner's lid leaves it, and the whole made bilevel (1 bit a pixel, text
// thresholded, photos in a screen of dots) as a black-and-white scan of print.
QImage beside_dark_photo(const QImage& page);
QImage under_banner(const QImage& page, const QString& title);
QImage in_black_border(const QImage& page);
QImage bilevel(const QImage& page);
// A bar chart of `labels` with a title, axes and numbers, as in a report.
QImage bar_chart(const QString& title, const QStringList& labels);

// Photos without text, `width` x `height`, the same for the same seed: clouds
// in a sky, the earth seen from above (fields, woods, rock), grey sensor noise.
QImage cloud_photo(int width, int height, quint32 seed);
QImage earth_photo(int width, int height, quint32 seed);
QImage noise_photo(int width, int height, quint32 seed);

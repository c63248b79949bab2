#include "app/engine/fitted_page.h"
#include "app/engine/ocr_tool.h"
#include "app/engine/page_sides.h"
#include "app/engine/recognition_process.h"
#include "app/engine/text_extent.h"
#include "app/image/image_file.h"
#include "app/image/pix_ptr.h"
#include "test_support.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <leptonica/allheaders.h>

#include <cmath>
#include <stdexcept>

namespace {

const QString line = QStringLiteral("Text running to the edge");

// `image` in black and white, as Leptonica thresholds it.
PixPtr bilevel_of(const QImage& image)
{
    const QByteArray png = png_of(image);
    const PixPtr read(pixReadMem(reinterpret_cast<const l_uint8*>(png.constData()), std::size_t(png.size())));
    return PixPtr(read ? pixConvertTo1(read.get(), 128) : nullptr);
}

// Writes a black-and-white page compressed, as scanners and screenshots keep
// such pages: CCITT G4 for ".tif", PNG otherwise. False when it cannot.
bool write_bilevel(Pix* page, const QString& path)
{
    return page && pixWrite(QFile::encodeName(path).constData(), page,
                            path.endsWith(QLatin1String(".tif")) ? IFF_TIFF_G4 : IFF_PNG) == 0;
}

// A white page of `size` in black and white with one line of 40-pixel text
// near its top left corner, made in Leptonica: a page this large drawn in
// grey would take up to 340 MB.
PixPtr page_with_one_line(QSize size, const QString& text)
{
    PixPtr page(pixCreate(size.width(), size.height(), 1));
    const PixPtr ink = bilevel_of(text_image({text}));
    if (!page || !ink)
        return nullptr;
    pixRasterop(page.get(), 60, 60, pixGetWidth(ink.get()), pixGetHeight(ink.get()), PIX_SRC, ink.get(), 0, 0);
    return page;
}

// A white page of `size` with `text` in `family` at `pixel_size`, in `ink`
// (in grey where it is grey): a line whose last letter touches the right
// edge, or, `vertical`, columns of its characters one under the other, right
// to left, from the top edge down, as Japanese is set in books.
QImage page_with_text_to_its_edge(QSize size, const QString& text, const QString& family, int pixel_size, bool vertical,
                                  QColor ink = Qt::black)
{
    const bool grey = ink.red() == ink.green() && ink.green() == ink.blue();
    QImage page(size, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setPen(ink);
    QFont font(family);
    font.setPixelSize(pixel_size);
    painter.setFont(font);
    if (!vertical) {
        const QRect ink = painter.fontMetrics().tightBoundingRect(text);
        painter.drawText(size.width() - 1 - ink.right(), (size.height() + pixel_size) / 2, text);
        return page;
    }
    const int step = pixel_size * 11 / 10;
    for (int column = 0; column < 4; ++column)
        for (int at = 0; at < text.size(); ++at)
            painter.drawText(QRect(size.width() - (column + 1) * pixel_size * 3 / 2, at * step, pixel_size, step),
                             Qt::AlignCenter, text.mid((at + column) % text.size(), 1));
    return page;
}

struct Reading {
    QString text;
    QString failure;
    QStringList notes;
};

Reading read_by_the_program(const QString& path, const std::string& language)
{
    Reading reading;
    TesseractTool tool;
    tool.send_notes_to([&](const std::string& note) { reading.notes << QString::fromStdString(note); });
    try {
        reading.text = QString::fromStdString(tool.recognise(ImageFile::open(QFile::encodeName(path).toStdString()),
                                                             language));
    } catch (const std::runtime_error& error) {
        reading.failure = QString::fromUtf8(error.what());
    }
    return reading;
}

}  // namespace

class PageBoundTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void the_bound_holds_at_its_edges_data();
    void the_bound_holds_at_its_edges();
    void pages_that_the_tool_reads_are_read_as_it_reads_them_data();
    void pages_that_the_tool_reads_are_read_as_it_reads_them();
    void text_to_the_edge_is_read_at_the_largest_scale_that_fits_data();
    void text_to_the_edge_is_read_at_the_largest_scale_that_fits();
    void the_note_on_a_scaled_page_reaches_standard_error();

private:
    QTemporaryDir work_;
};

void PageBoundTest::initTestCase()
{
    QVERIFY(work_.isValid());
}

void PageBoundTest::the_bound_holds_at_its_edges_data()
{
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("tallest");
    QTest::addColumn<int>("widest");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<double>("scale");
    // A line's end, 10 pixels of margin and four letter heights and 3 pixels
    // of pitch: 32767. The scale keeps 10 pixels in hand for the copy.
    QTest::newRow("a line of 200-pixel letters ending at 31954") << 31954 << 150 << 200 << 100 << true << 1.0;
    QTest::newRow("a line of 200-pixel letters ending at 31955") << 31955 << 150 << 200 << 100 << false << 0.99966;
    QTest::newRow("a line of 40-pixel letters ending at 32767") << 32767 << 150 << 40 << 100 << false << 0.99444;
    // The pitch is no longer than the line: where letters are as high as the
    // line is long (a frame round the page), the line counts twice.
    QTest::newRow("a frame of 16378 x 16378") << 16378 << 16378 << 16378 << 16378 << true << 1.0;
    QTest::newRow("a frame of 16379 x 16379") << 16379 << 16379 << 16379 << 16379 << false << 0.99957;
    QTest::newRow("a frame of 32767 x 32767") << 32767 << 32767 << 32767 << 32767 << false << 0.49965;
    // Columns of vertical text end at the top edge, the width of their letters their height.
    QTest::newRow("columns of 40-pixel letters from 32594 pixels up") << 600 << 32594 << 40 << 40 << true << 1.0;
    QTest::newRow("columns of 40-pixel letters from 32595 pixels up") << 600 << 32595 << 40 << 40 << false << 0.99966;
    QTest::newRow("a blank page") << 0 << 0 << 0 << 0 << true << 1.0;
}

void PageBoundTest::the_bound_holds_at_its_edges()
{
    QFETCH(int, right);
    QFETCH(int, top);
    QFETCH(int, tallest);
    QFETCH(int, widest);
    QFETCH(bool, taken);
    QFETCH(double, scale);
    const TextExtent extent{right, top, tallest, widest};
    QCOMPARE(engine_takes_text(extent), taken);
    QCOMPARE(std::round(largest_scale_taken(extent) * 1e5) / 1e5, scale);
}

void PageBoundTest::pages_that_the_tool_reads_are_read_as_it_reads_them_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("name");
    // Pages whose sides pass what one line of text as high as the other side
    // could reach, and whose one line the engine's own tool reads right.
    QTest::newRow("1200 dpi A3 scan, 14032 x 19843") << QSize(14032, 19843) << QStringLiteral("a3.tif");
    QTest::newRow("16379 x 16379") << QSize(16379, 16379) << QStringLiteral("square.tif");
    QTest::newRow("12000 x 18000") << QSize(12000, 18000) << QStringLiteral("tall.tif");
    QTest::newRow("9000 x 24000") << QSize(9000, 24000) << QStringLiteral("taller.tif");
    QTest::newRow("32000 x 300") << QSize(32000, 300) << QStringLiteral("banner.png");
    QTest::newRow("32760 x 300") << QSize(32760, 300) << QStringLiteral("longer-banner.png");
    QTest::newRow("long screenshot, 600 x 32000") << QSize(600, 32000) << QStringLiteral("screenshot.png");
    QTest::newRow("long screenshot, 1200 x 30000") << QSize(1200, 30000) << QStringLiteral("wider-screenshot.png");
}

void PageBoundTest::pages_that_the_tool_reads_are_read_as_it_reads_them()
{
    QFETCH(QSize, size);
    QFETCH(QString, name);
    const QString text = QStringLiteral("Page %1 x %2").arg(size.width()).arg(size.height());
    const QString path = work_.filePath(name);
    QVERIFY(write_bilevel(page_with_one_line(size, text).get(), path));
    const Reading reading = read_by_the_program(path, "eng");
    QCOMPARE(reading.failure, QString());
    QCOMPARE(reading.notes, QStringList());
    QCOMPARE(reading.text, text);
    QCOMPARE(reading.text, cli_text(path, QStringLiteral("eng")));
}

void PageBoundTest::text_to_the_edge_is_read_at_the_largest_scale_that_fits_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("pixel_size");
    QTest::addColumn<QColor>("ink");  // black: the page kept in black and white; white: a blank page
    QTest::addColumn<QString>("note");  // empty: read as it is
    const QString scaled = QStringLiteral("Note: '%1' (%2 pixels) is read scaled to %3, %4 pixels: its text reaches "
                                          "too close to its edge for the OCR engine, which counts positions on a page "
                                          "in 16 bits.");
    // The engine's own tool aborts on it, its positions past 32767.
    QTest::newRow("32767 x 200, 40-pixel text to the right edge")
        << QSize(32767, 200) << false << 40 << QColor(Qt::black)
        << scaled.arg(QStringLiteral("%1"), QStringLiteral("32767 x 200"), QStringLiteral("99.6 %"),
                      QStringLiteral("32623 x 199"));
    // Pale grey text, which the engine's threshold takes for ink as it takes black.
    QTest::newRow("32767 x 200 in grey, 40-pixel pale text to the right edge")
        << QSize(32767, 200) << false << 40 << QColor(180, 180, 180)
        << scaled.arg(QStringLiteral("%1"), QStringLiteral("32767 x 200"), QStringLiteral("99.5 %"),
                      QStringLiteral("32618 x 199"));
    // Yellow beside black, whose blue the engine's threshold of each channel
    // takes for ink, though its luminance is near white.
    QTest::newRow("32767 x 200 in colour, black words and a yellow line to the right edge")
        << QSize(32767, 200) << false << 40 << QColor(Qt::yellow)
        << scaled.arg(QStringLiteral("%1"), QStringLiteral("32767 x 200"), QStringLiteral("99.5 %"),
                      QStringLiteral("32618 x 199"));
    QTest::newRow("32767 x 200 in grey, blank") << QSize(32767, 200) << false << 40 << QColor(Qt::white) << QString();
    // Tall text to the edge of the widest page that a line as high as the
    // page fits on.
    QTest::newRow("31954 x 200, 160-pixel text to the right edge")
        << QSize(31954, 200) << false << 160 << QColor(Qt::black) << QString();
    // Columns of 40-pixel Japanese from the top aborted the engine from 32730 pixels high.
    QTest::newRow("600 x 30355, Japanese columns from the top edge")
        << QSize(600, 30355) << true << 40 << QColor(Qt::black) << QString();
    QTest::newRow("600 x 32767, Japanese columns from the top edge")
        << QSize(600, 32767) << true << 40 << QColor(Qt::black)
        << scaled.arg(QStringLiteral("%1"), QStringLiteral("600 x 32767"), QStringLiteral("99.5 %"),
                      QStringLiteral("597 x 32602"));
}

void PageBoundTest::text_to_the_edge_is_read_at_the_largest_scale_that_fits()
{
    QFETCH(QSize, size);
    QFETCH(bool, vertical);
    QFETCH(int, pixel_size);
    QFETCH(QColor, ink);
    QFETCH(QString, note);
    const QString columns = QStringLiteral("日本語の文字を縦に並べて読み取ります今日は良い天気です");
    const QString& family = vertical ? japanese_font : english_font;
    QImage page = page_with_text_to_its_edge(size, vertical ? columns : line, family, pixel_size, vertical, ink);
    QString text = line;
    if (page.format() == QImage::Format_RGB32) {
        text.prepend(QStringLiteral("Black words "));
        QPainter painter(&page);
        QFont font(family);
        font.setPixelSize(pixel_size);
        painter.setFont(font);
        painter.drawText(40, (size.height() + pixel_size) / 2, text.left(text.size() - line.size() - 1));
    }
    const QString path = work_.filePath(QStringLiteral("edge.png"));
    if (ink == Qt::black)
        QVERIFY(write_bilevel(bilevel_of(page).get(), path));
    else
        save_image(page, path);
    // The copy read is within the bound as measured, whatever its smoothing added.
    ImageFile::open(QFile::encodeName(path).toStdString()).for_each_page([&](Pix* decoded) {
        const FittedPage fitted = fitted_page(decoded, "the page");
        QCOMPARE(bool(fitted.scaled), !note.isEmpty());
        if (fitted.scaled)
            QVERIFY(engine_takes_text(*text_extent(fitted.scaled.get())));
    });
    const Reading reading = read_by_the_program(path, vertical ? "jpn" : "eng");
    qInfo("read: \"%s\"", qPrintable(reading.text.left(60)));
    QCOMPARE(reading.failure, QString());
    QCOMPARE(reading.notes, note.isEmpty() ? QStringList() : QStringList{note.arg(path)});
    // The engine reads such columns as lines of other characters, whatever the
    // page's size: what counts is that it reads them to their end.
    if (ink == Qt::white)
        QCOMPARE(reading.text, QString());
    else if (vertical)
        QVERIFY(!reading.text.isEmpty());
    else
        QVERIFY2(character_error_rate(reading.text, text) < 0.1, qPrintable(reading.text));
}

void PageBoundTest::the_note_on_a_scaled_page_reaches_standard_error()
{
    // A run reads its entries in a process of its own, whose standard error
    // is kept for the report of a crash: the note comes to the run's.
    const QString path = work_.filePath(QStringLiteral("wide.png"));
    QVERIFY(write_bilevel(bilevel_of(page_with_text_to_its_edge({32767, 200}, line, english_font, 40, false)).get(),
                          path));
    const QString after = work_.filePath(QStringLiteral("after.png"));
    save_image(text_image({QStringLiteral("Read after it")}), after);
    TesseractTool tool;
    const std::vector<std::string> files{QFile::encodeName(path).toStdString(), QFile::encodeName(after).toStdString()};
    QStringList texts;
    QString error;
    {
        const StreamCapture capture(2);
        try {
            RecognitionProcess recognition(tool, files, "eng");
            for (const std::string& file : files)
                texts << QString::fromStdString(recognition.text_of(file));
        } catch (const std::runtime_error& failure) {
            texts << QString::fromUtf8(failure.what());
        }
        error = capture.text();
    }
    QCOMPARE(texts.size(), 2);
    QVERIFY2(character_error_rate(texts.constFirst(), line) < 0.1, qPrintable(texts.constFirst()));
    QCOMPARE(texts.constLast(), QStringLiteral("Read after it"));
    QCOMPARE(error, QStringLiteral("Note: '%1' (32767 x 200 pixels) is read scaled to 99.6 %, 32623 x 199 pixels: its "
                                   "text reaches too close to its edge for the OCR engine, which counts positions on "
                                   "a page in 16 bits.\n")
                        .arg(path));
}

QTEST_MAIN(PageBoundTest)
#include "page_bound_test.moc"

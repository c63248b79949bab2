#include "app/engine/engine_diagnostics.h"
#include "app/engine/second_look/curled_lines.h"
#include "app/engine/second_look/ink_shapes.h"
#include "app/engine/second_look/mended_pages.h"
#include "app/engine/second_look/reading.h"
#include "app/engine/second_look/reading_budget.h"
#include "app/engine/second_look/sample_band.h"
#include "app/engine/second_look/text_difference.h"
#include "app/image/pix_ptr.h"
#include "held_pages.h"
#include "test_support.h"

#include <QTest>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>
#include <string>

namespace {

// `count` lines of a book's prose, each of some sixty characters.
QStringList prose_lines(int count)
{
    const QStringList words = QStringLiteral(
        "the committee met on Tuesday to review the budget for the coming year and every invoice must carry "
        "the order number printed on the delivery note before the end of the month when the river rose")
                                  .split(QLatin1Char(' '));
    QStringList lines;
    for (int line = 0; line < count; ++line) {
        QString text;
        for (int word = line * 3; text.size() < 60; ++word)
            text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + words[word % words.size()];
        lines << text;
    }
    return lines;
}

PixPtr pix_of(const QImage& image)
{
    const QByteArray png = png_of(image);
    return PixPtr(pixReadMem(reinterpret_cast<const l_uint8*>(png.constData()), std::size_t(png.size())));
}

// An English engine that holds its reading of `image`.
class ReadPage {
public:
    explicit ReadPage(const QImage& image) : pix_(pix_of(image))
    {
        silence_diagnostics(engine_);
        engine_.Init(nullptr, "eng");
        engine_.SetImage(pix_.get());
        engine_.Recognize(nullptr);
    }
    tesseract::TessBaseAPI& engine() { return engine_; }
    Reading reading() { return held_reading(engine_, {}); }

private:
    tesseract::TessBaseAPI engine_;
    PixPtr pix_;
};

// The page as the engine thresholds it.
PixPtr binary_of(const QImage& image)
{
    const PixPtr pix = pix_of(image);
    tesseract::TessBaseAPI engine;
    silence_diagnostics(engine);
    engine.Init(nullptr, "eng");
    engine.SetImage(pix.get());
    return PixPtr(engine.GetThresholdedImage());
}

}  // namespace

class SecondLookPartsTest : public QObject {
    Q_OBJECT

private slots:
    void a_reading_counts_the_engines_own_lines_data();
    void a_reading_counts_the_engines_own_lines();
    void sure_characters_are_those_of_the_words_the_engine_is_sure_of();
    void a_curl_is_flattened_where_all_lines_bend_one_way_data();
    void a_curl_is_flattened_where_all_lines_bend_one_way();
    void the_sample_band_is_a_few_whole_lines_data();
    void the_sample_band_is_a_few_whole_lines();
    void texts_differ_little_by_a_few_characters_data();
    void texts_differ_little_by_a_few_characters();
    void the_budget_stops_a_reading_that_runs_over();
    void the_budget_counts_the_pixels_of_whole_readings();
};

void SecondLookPartsTest::a_reading_counts_the_engines_own_lines_data()
{
    QTest::addColumn<QImage>("page");
    QTest::addColumn<int>("lines");

    // A line's words whose middles lie below the last word's bottom began a
    // new line in an earlier count, which took these for 8 lines and 1.
    QTest::addRow("24 curled lines") << curled(text_image(prose_lines(24), english_font, 28), 60) << 24;
    QTest::addRow("24 lines skewed by 3 degrees") << skewed(text_image(prose_lines(24), english_font, 28), 3) << 24;
}

void SecondLookPartsTest::a_reading_counts_the_engines_own_lines()
{
    QFETCH(QImage, page);
    QFETCH(int, lines);

    ReadPage read(page);
    const Reading reading = read.reading();
    QCOMPARE(int(reading.lines.size()), lines);
}

void SecondLookPartsTest::sure_characters_are_those_of_the_words_the_engine_is_sure_of()
{
    // 9-pixel text reads with words on either side of the sure confidence.
    ReadPage read(text_image(prose_lines(8), english_font, 9));
    const Reading reading = read.reading();
    int sure = 0, all = 0;
    const std::unique_ptr<tesseract::ResultIterator> words(read.engine().GetIterator());
    do {
        const std::unique_ptr<char[]> word(words->GetUTF8Text(tesseract::RIL_WORD));
        const int characters = int(QString::fromUtf8(word.get()).toUcs4().size());
        all += characters;
        if (words->Confidence(tesseract::RIL_WORD) >= sure_word_confidence)
            sure += characters;
    } while (words->Next(tesseract::RIL_WORD));
    QVERIFY2(sure > 0 && sure < all, qPrintable(QStringLiteral("%1 of %2").arg(sure).arg(all)));
    QCOMPARE(reading.sure_characters, sure);
    QCOMPARE(reading.characters, all);
}

void SecondLookPartsTest::a_curl_is_flattened_where_all_lines_bend_one_way_data()
{
    QTest::addColumn<QImage>("page");
    QTest::addColumn<bool>("flattened");

    QTest::addRow("24 curled lines") << curled(text_image(prose_lines(24), english_font, 28), 60) << true;
    QTest::addRow("24 curled lines, larger than 4 megapixels")
        << curled(text_image(prose_lines(24), english_font, 64), 140) << true;
    QTest::addRow("24 straight lines") << text_image(prose_lines(24), english_font, 28) << false;
    QTest::addRow("24 lines skewed by 3 degrees") << skewed(text_image(prose_lines(24), english_font, 28), 3) << false;
    // Dewarping builds no model from fewer than 15 lines.
    QTest::addRow("14 curled lines") << curled(text_image(prose_lines(14), english_font, 28), 60) << false;
    QTest::addRow("16 curled lines") << curled(text_image(prose_lines(16), english_font, 28), 60) << true;
}

void SecondLookPartsTest::a_curl_is_flattened_where_all_lines_bend_one_way()
{
    QFETCH(QImage, page);
    QFETCH(bool, flattened);

    const PixPtr pix = pix_of(page);
    const PixPtr binary = binary_of(page);
    ReadPage read(page);
    qInfo("%d x %d, %d long lines", page.width(), page.height(), curled_lines(read.reading()).long_lines);
    QCOMPARE(::flattened(pix.get(), binary.get()) != nullptr, flattened);
}

void SecondLookPartsTest::the_sample_band_is_a_few_whole_lines_data()
{
    QTest::addColumn<QImage>("page");
    QTest::addColumn<bool>("across");
    // The band's thickness and length in the page's letter heights, at most;
    // 0: the whole page; -1: no band at all.
    QTest::addColumn<int>("thickness");
    QTest::addColumn<int>("length");

    const QImage page = text_image(prose_lines(30), english_font, 20);
    // Four letters high and forty long, and the letters at its ends.
    QTest::addRow("30 lines across") << page << true << 6 << 44;
    QTest::addRow("30 lines turned, down them") << turned(page, 90) << false << 8 << 44;
    QTest::addRow("one line") << text_image(prose_lines(1), english_font, 20) << true << 0 << 0;
    QTest::addRow("a blank page") << blank_image(600, 400) << true << -1 << -1;
}

void SecondLookPartsTest::the_sample_band_is_a_few_whole_lines()
{
    QFETCH(QImage, page);
    QFETCH(bool, across);
    QFETCH(int, thickness);
    QFETCH(int, length);

    const PixPtr binary = binary_of(page);
    const InkShapes shapes = ink_shapes(binary.get());
    const Reading::Box band = sample_band(binary.get(), shapes, shapes.letter_height, across);
    if (thickness < 0) {
        QVERIFY(band.width() <= 0);
        return;
    }
    if (thickness == 0) {
        QVERIFY(whole_page(binary.get(), band));
        return;
    }
    QVERIFY(!whole_page(binary.get(), band));
    const int letter = shapes.letter_height;
    const int across_lines = across ? band.height() : band.width();
    const int along = across ? band.width() : band.height();
    qInfo("letters %d pixels high; the band %d x %d", letter, band.width(), band.height());
    QVERIFY(across_lines >= 2 * letter && across_lines <= thickness * letter);
    QVERIFY(along <= length * letter);
    // Its edges pass between lines: no letter crosses them.
    for (int i = 0; i < boxaGetCount(shapes.boxes.get()); ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(shapes.boxes.get(), i, &x, &y, &w, &h);
        const int from = across ? y : x, to = across ? y + h : x + w;
        const int first = across ? band.top : band.left, last = across ? band.bottom : band.right;
        const int lo = across ? x : y, hi = across ? x + w : y + h;
        const int along_first = across ? band.left : band.top, along_last = across ? band.right : band.bottom;
        if (hi <= along_first || lo >= along_last)
            continue;
        QVERIFY2(!(from < first && to > first) && !(from < last && to > last),
                 qPrintable(QStringLiteral("a shape at %1..%2 crosses the band %3..%4").arg(from).arg(to).arg(first).arg(last)));
    }
}

void SecondLookPartsTest::texts_differ_little_by_a_few_characters_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("little");

    const QString hundred = QString(100, QLatin1Char('a'));
    QTest::addRow("the same") << hundred << hundred << true;
    QTest::addRow("3 of 100 otherwise") << hundred << QString(hundred).replace(10, 3, QStringLiteral("bbb")) << true;
    QTest::addRow("4 of 100 otherwise") << hundred << QString(hundred).replace(10, 4, QStringLiteral("bbbb")) << false;
    QTest::addRow("3 more") << hundred << hundred + QStringLiteral("ccc") << true;
    QTest::addRow("4 fewer") << hundred << hundred.left(96) << false;
    QTest::addRow("3 apart, and a few in between")
        << hundred << QStringLiteral("b") + hundred.mid(1, 49) + QStringLiteral("b") + hundred.mid(51, 48) + QStringLiteral("b")
        << true;
    QTest::addRow("white space aside") << QStringLiteral("peter.parker@test.com; 0815")
                                       << QStringLiteral("peter.parker@test.com;\n 0815") << true;
    QTest::addRow("one character of a short text") << QStringLiteral("824") << QStringLiteral("324") << false;
    QTest::addRow("nothing and something") << QString() << QStringLiteral("a") << false;
    QTest::addRow("nothing and nothing") << QString() << QString() << true;
}

void SecondLookPartsTest::texts_differ_little_by_a_few_characters()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, little);

    QCOMPARE(differs_little(a.toStdString(), b.toStdString(), 0.03), little);
    QCOMPARE(differs_little(b.toStdString(), a.toStdString(), 0.03), little);
}

void SecondLookPartsTest::the_budget_stops_a_reading_that_runs_over()
{
    // A first reading that cost nothing leaves the least budget, 0.25 s: a
    // word reads within it, a page of 60 lines (some seconds) does not.
    const PixPtr word = pix_of(text_image({QStringLiteral("Invoice")}, english_font, 32));
    const PixPtr page = pix_of(text_image(prose_lines(60), english_font, 24));
    tesseract::TessBaseAPI engine;
    silence_diagnostics(engine);
    engine.Init(nullptr, "eng");

    ReadingBudget for_word(0, 0, 1e6);
    engine.SetImage(word.get());
    QCOMPARE(engine.Recognize(for_word.start(0)), 0);
    QVERIFY(!for_word.spent());
    engine.Clear();

    ReadingBudget for_page(0, 0, 1e6);
    engine.SetImage(page.get());
    QVERIFY(engine.Recognize(for_page.start(0)) != 0);
    QVERIFY(for_page.spent());
    QVERIFY(!for_page.allows(0));
    engine.Clear();
}

void SecondLookPartsTest::the_budget_counts_the_pixels_of_whole_readings()
{
    // Twice the page's pixels and 2 megapixels: 6 megapixels for a page of 2.
    ReadingBudget budget(10, 0, 2e6);
    QVERIFY(budget.allows(6e6));
    QVERIFY(!budget.allows(6e6 + 1));
    budget.start(4e6);
    QVERIFY(budget.allows(2e6));
    QVERIFY(!budget.allows(2e6 + 1));
}

QTEST_MAIN(SecondLookPartsTest)
#include "second_look_parts_test.moc"

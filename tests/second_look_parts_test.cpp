#include "app/engine/engine_diagnostics.h"
#include "app/engine/second_look/curled_lines.h"
#include "app/engine/second_look/ink_coverage.h"
#include "app/engine/second_look/ink_shapes.h"
#include "app/engine/second_look/line_rows.h"
#include "app/engine/second_look/memory_allowance.h"
#include "app/engine/second_look/mended_pages.h"
#include "app/engine/second_look/orientation_detection.h"
#include "app/engine/second_look/reading.h"
#include "app/engine/second_look/reading_budget.h"
#include "app/engine/second_look/sample_band.h"
#include "app/engine/second_look/sample_verdict.h"
#include "app/engine/second_look/script_evidence.h"
#include "app/engine/second_look/text_difference.h"
#include "app/engine/second_look/text_lines.h"
#include "app/engine/second_look/uneven_light.h"
#include "app/image/pix_ptr.h"
#include "held_pages.h"
#include "script_samples.h"
#include "test_support.h"

#include <QPainter>
#include <QTest>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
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

// An engine of `language` that holds its reading of `image`.
class ReadPage {
public:
    explicit ReadPage(const QImage& image, const char* language = "eng") : pix_(pix_of(image))
    {
        silence_diagnostics(engine_);
        engine_.Init(nullptr, language);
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

// `count` lines of the script sample of language `code` over and over,
// each of some forty characters.
QStringList sample_lines(const QString& code, int count)
{
    QString line;
    while (line.size() < 40)
        line += script_sample(code) + QLatin1Char(' ');
    QStringList lines;
    for (int start = 0; start < count; ++start)
        lines << line.mid(start % 5);
    return lines;
}

// `columns` x `rows` blocks of `size`, the first at `first`, each `pitch`
// from the one before it in its row and in its column.
QList<QRect> blocks(int columns, int rows, QPoint first, QSize size, QSize pitch)
{
    QList<QRect> all;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            all << QRect(first + QPoint(column * pitch.width(), row * pitch.height()), size);
    return all;
}

// A page as the engine thresholds it, drawn: 1 bit a pixel, black in
// `solid`, and in `hollow` along 2-pixel edges only.
PixPtr drawn_binary(QSize size, const QList<QRect>& solid, const QList<QRect>& hollow = {})
{
    PixPtr pix(pixCreate(size.width(), size.height(), 1));
    for (const QRect& r : solid + hollow)
        pixRasterop(pix.get(), r.x(), r.y(), r.width(), r.height(), PIX_SET, nullptr, 0, 0);
    for (const QRect& r : hollow)
        pixRasterop(pix.get(), r.x() + 2, r.y() + 2, r.width() - 4, r.height() - 4, PIX_CLR, nullptr, 0, 0);
    return pix;
}

// A white page with black `blocks` on it.
QImage page_of_blocks(QSize size, const QList<QRect>& blocks)
{
    QImage page(size, QImage::Format_Grayscale8);
    page.fill(Qt::white);
    QPainter painter(&page);
    for (const QRect& block : blocks)
        painter.fillRect(block, Qt::black);
    return page;
}

// A reading of one word in each of `boxes`.
Reading reading_of_words(const QList<QRect>& boxes, int confidence = 95)
{
    Reading reading;
    for (const QRect& box : boxes)
        reading.words.push_back(
            {{box.left(), box.top(), box.left() + box.width(), box.top() + box.height()}, confidence, 5});
    return reading;
}

}  // namespace

class SecondLookPartsTest : public QObject {
    Q_OBJECT

private slots:
    void a_reading_counts_the_engines_own_lines_data();
    void a_reading_counts_the_engines_own_lines();
    void sure_characters_are_those_of_the_words_the_engine_is_sure_of();
    void a_reading_counts_its_letters_by_the_rows_script_data();
    void a_reading_counts_its_letters_by_the_rows_script();
    void a_sample_reads_better_only_in_the_rows_script_data();
    void a_sample_reads_better_only_in_the_rows_script();
    void the_scripts_evidence_holds_at_its_bounds_data();
    void the_scripts_evidence_holds_at_its_bounds();
    void lines_side_by_side_are_one_row_data();
    void lines_side_by_side_are_one_row();
    void a_part_of_a_reading_holds_the_words_whose_middles_lie_in_it_data();
    void a_part_of_a_reading_holds_the_words_whose_middles_lie_in_it();
    void a_curl_is_flattened_where_all_lines_bend_one_way_data();
    void a_curl_is_flattened_where_all_lines_bend_one_way();
    void the_sample_band_is_a_few_whole_lines_data();
    void the_sample_band_is_a_few_whole_lines();
    void texts_differ_little_by_a_few_characters_data();
    void texts_differ_little_by_a_few_characters();
    void the_budget_stops_a_reading_that_runs_over();
    void the_budget_counts_the_pixels_of_whole_readings();
    void the_memory_allowance_holds_a_look_to_one_copy_of_the_page_data();
    void the_memory_allowance_holds_a_look_to_one_copy_of_the_page();
    void a_word_is_sure_from_its_confidence_of_60_data();
    void a_word_is_sure_from_its_confidence_of_60();
    void words_cover_the_ink_that_looks_like_text_data();
    void words_cover_the_ink_that_looks_like_text();
    void shapes_of_letters_tell_text_cut_to_its_ink_data();
    void shapes_of_letters_tell_text_cut_to_its_ink();
    void text_lines_are_told_by_shapes_of_one_size_data();
    void text_lines_are_told_by_shapes_of_one_size();
    void dewarping_is_asked_from_15_long_lines_data();
    void dewarping_is_asked_from_15_long_lines();
    void text_cut_to_its_ink_gets_a_margin_of_a_letter_data();
    void text_cut_to_its_ink_gets_a_margin_of_a_letter();
    void a_levelled_copy_is_refused_past_the_sides_the_engine_takes_data();
    void a_levelled_copy_is_refused_past_the_sides_the_engine_takes();
    void uneven_light_is_paper_turned_black_data();
    void uneven_light_is_paper_turned_black();
    void orientation_detection_gives_the_quarter_turns_to_upright_data();
    void orientation_detection_gives_the_quarter_turns_to_upright();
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

void SecondLookPartsTest::a_reading_counts_its_letters_by_the_rows_script_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("font");
    QTest::addColumn<QString>("language");
    // Of its letters, the share in the script of the row's first language;
    // of its words, the share that the language's word list knows (-1: any).
    QTest::addColumn<int>("own_percent");
    QTest::addColumn<int>("known_percent");

    const QString russian = QStringLiteral("Комитет собрался во вторник");
    const QString english = QStringLiteral("The committee met on Tuesday");
    QTest::addRow("Russian, read as Russian") << russian << english_font << QStringLiteral("rus+eng") << 100 << 100;
    QTest::addRow("English, read as Russian") << english << english_font << QStringLiteral("rus+eng") << 0 << 0;
    QTest::addRow("English, read as English") << english << english_font << QStringLiteral("eng") << 100 << 100;
    // Japanese writes in three scripts, all of them its own.
    QTest::addRow("Japanese") << QStringLiteral("日本語の文章をかな・カナで書く") << japanese_font
                              << QStringLiteral("jpn+eng") << 100 << -1;
    QTest::addRow("Greek") << QStringLiteral("καὶ ὁ θάνατος οὐκ ἔσται ἔτι") << QStringLiteral("Noto Serif")
                           << QStringLiteral("grc+eng") << 100 << 100;
    // Written from right to left: every word of the line, not only the first read.
    QTest::addRow("Arabic") << QStringLiteral("قال أبو بكر رضي الله عنه") << QStringLiteral("Noto Naskh Arabic")
                            << QStringLiteral("ara+eng") << 100 << -1;
}

void SecondLookPartsTest::a_reading_counts_its_letters_by_the_rows_script()
{
    QFETCH(QString, text);
    QFETCH(QString, font);
    QFETCH(QString, language);
    QFETCH(int, own_percent);
    QFETCH(int, known_percent);

    ReadPage read(text_image({text}, font, 32), language.toUtf8().constData());
    const Reading reading = read.reading();
    qInfo("%d of %d letters its own, %d of %d words known", reading.own_letters, reading.letters, reading.known_words,
          reading.lettered_words);
    const auto drawn = std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); });
    QVERIFY2(reading.letters >= drawn * 9 / 10, qPrintable(QString::number(reading.letters)));
    QCOMPARE(100 * reading.own_letters / reading.letters, own_percent);
    QVERIFY(reading.lettered_words > 0);
    if (known_percent >= 0)
        QCOMPARE(100 * reading.known_words / reading.lettered_words, known_percent);
}

void SecondLookPartsTest::a_sample_reads_better_only_in_the_rows_script_data()
{
    // A sample far more confident than the band's first reading, with half
    // as many sure characters again, and of its letters in the row's script
    // this many of 100, where the first reading had 100.
    QTest::addColumn<int>("own_letters");
    QTest::addColumn<bool>("better");

    QTest::addRow("all in the row's script") << 100 << true;
    QTest::addRow("2 in Latin letters") << 98 << true;
    QTest::addRow("3 in Latin letters") << 97 << false;
}

void SecondLookPartsTest::a_sample_reads_better_only_in_the_rows_script()
{
    QFETCH(int, own_letters);
    QFETCH(bool, better);

    Reading before, sample;
    before.mean_confidence = 60;
    before.characters = before.letters = before.own_letters = 100;
    before.sure_characters = 50;
    sample.mean_confidence = 95;
    sample.characters = sample.sure_characters = sample.letters = 100;
    sample.own_letters = own_letters;
    QCOMPARE(reads_better(sample, before), better);
}

void SecondLookPartsTest::the_scripts_evidence_holds_at_its_bounds_data()
{
    // The first reading's letters in the row's script and its words known,
    // of 100 each; the second's, of `second_letters` letters and 100 words
    // (none without letters).
    QTest::addColumn<int>("first_own");
    QTest::addColumn<int>("first_known");
    QTest::addColumn<int>("second_letters");
    QTest::addColumn<int>("second_own");
    QTest::addColumn<int>("second_known");
    QTest::addColumn<bool>("keeps_its_script");
    QTest::addColumn<bool>("right_way_up");
    QTest::addColumn<bool>("loses_none");
    // Whether the first leaves room for a turn's 25 points.
    QTest::addColumn<bool>("room");

    // Its script's share 2 points lower at most, or as many letters more in
    // its script as in others.
    QTest::addRow("the same") << 100 << 50 << 100 << 100 << 50 << true << false << true << true;
    QTest::addRow("2 points fewer of its letters") << 100 << 50 << 100 << 98 << 50 << true << false << false << true;
    QTest::addRow("3 points fewer of its letters") << 100 << 50 << 100 << 97 << 50 << false << false << false << true;
    QTest::addRow("a share 3 points lower, as many letters")
        << 100 << 50 << 200 << 194 << 50 << true << false << false << true;
    QTest::addRow("a share 3 points lower, one letter fewer")
        << 100 << 50 << 103 << 99 << 50 << false << false << false << true;
    QTest::addRow("a share 3 points lower, as many letters and 3 in Latin") << 100 << 50 << 103 << 100 << 50 << false
                                                                            << false << false << true;
    QTest::addRow("a share 3 points lower, 3 letters more and 3 in Latin") << 100 << 50 << 106 << 103 << 50 << true
                                                                           << false << false << true;
    QTest::addRow("fewer words known") << 100 << 50 << 100 << 100 << 0 << true << false << false << true;
    // The right way up: 25 points more of either.
    QTest::addRow("25 points more of its letters") << 70 << 50 << 100 << 95 << 50 << true << true << true << true;
    QTest::addRow("24 points more of its letters") << 70 << 50 << 100 << 94 << 50 << true << false << true << true;
    QTest::addRow("25 points more words known") << 100 << 50 << 100 << 100 << 75 << true << true << true << true;
    QTest::addRow("24 points more words known") << 100 << 50 << 100 << 100 << 74 << true << false << true << true;
    // Read otherwise with no share lost: of the known words, a tenth at most;
    // nothing of a reading without letters, of a number.
    QTest::addRow("10 points fewer words known") << 100 << 50 << 100 << 100 << 40 << true << false << true << true;
    QTest::addRow("11 points fewer words known") << 100 << 50 << 100 << 100 << 39 << true << false << false << true;
    QTest::addRow("no letters") << 100 << 50 << 0 << 0 << 0 << true << false << true << true;
    // No room where both shares of the first are above 75.
    QTest::addRow("a first knowing 75 of its words") << 100 << 75 << 100 << 100 << 75 << true << false << true << true;
    QTest::addRow("a first knowing 76 of its words") << 100 << 76 << 100 << 100 << 76 << true << false << true << false;
    QTest::addRow("a first of 75 of its letters") << 75 << 90 << 100 << 75 << 90 << true << false << true << true;
    QTest::addRow("a first of 76 of its letters") << 76 << 90 << 100 << 76 << 90 << true << false << true << false;
}

void SecondLookPartsTest::the_scripts_evidence_holds_at_its_bounds()
{
    QFETCH(int, first_own);
    QFETCH(int, first_known);
    QFETCH(int, second_letters);
    QFETCH(int, second_own);
    QFETCH(int, second_known);
    QFETCH(bool, keeps_its_script);
    QFETCH(bool, right_way_up);
    QFETCH(bool, loses_none);
    QFETCH(bool, room);

    Reading first, second;
    first.letters = first.lettered_words = 100;
    second.letters = second_letters;
    second.lettered_words = second_letters > 0 ? 100 : 0;
    first.own_letters = first_own;
    first.known_words = first_known;
    second.own_letters = second_own;
    second.known_words = second_known;
    QCOMPARE(::keeps_its_script(second, first), keeps_its_script);
    QCOMPARE(reads_as_the_right_way_up(second, first), right_way_up);
    QCOMPARE(loses_no_evidence(second, first), loses_none);
    QCOMPARE(leaves_room_to_read_the_right_way_up(first), room);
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

void SecondLookPartsTest::lines_side_by_side_are_one_row_data()
{
    // The engine's lines, as their boxes: left, top, width, height.
    QTest::addColumn<QList<QRect>>("lines");
    QTest::addColumn<int>("rows");

    QTest::addRow("no lines") << QList<QRect>{} << 0;
    QTest::addRow("one line") << QList<QRect>{{10, 10, 900, 60}} << 1;
    // Pieces of a line of Arabic, one lifted by its marks above it.
    QTest::addRow("three pieces of a line")
        << QList<QRect>{{600, 10, 300, 60}, {300, 0, 280, 70}, {10, 12, 270, 50}} << 1;
    QTest::addRow("three lines") << QList<QRect>{{10, 10, 900, 40}, {10, 60, 900, 40}, {10, 110, 900, 40}} << 3;
    // Lines whose descenders and ascenders reach into each other's boxes.
    QTest::addRow("two lines, their boxes touching") << QList<QRect>{{10, 10, 900, 40}, {10, 31, 900, 40}} << 2;
    QTest::addRow("two pieces sharing half the smaller") << QList<QRect>{{10, 10, 400, 40}, {420, 30, 400, 60}} << 1;
}

void SecondLookPartsTest::lines_side_by_side_are_one_row()
{
    QFETCH(QList<QRect>, lines);
    QFETCH(int, rows);

    Reading reading;
    for (const QRect& box : lines)
        reading.lines.push_back({{box.left(), box.top(), box.left() + box.width(), box.top() + box.height()},
                                 box.left(), box.bottom(), box.right(), box.bottom()});
    QCOMPARE(line_rows(reading), rows);
}

void SecondLookPartsTest::a_part_of_a_reading_holds_the_words_whose_middles_lie_in_it_data()
{
    QTest::addColumn<int>("top");  // of the part, a band across the page
    QTest::addColumn<int>("bottom");
    QTest::addColumn<int>("words");
    QTest::addColumn<int>("characters");

    // Two words of a line 40 pixels high, its middle at 30; a third below.
    QTest::addRow("a band from below the line's top to below its middle") << 20 << 60 << 2 << 7;
    QTest::addRow("a band from the line's top to above its middle") << 10 << 29 << 0 << 0;
    QTest::addRow("a band of the word below") << 50 << 100 << 1 << 5;
}

void SecondLookPartsTest::a_part_of_a_reading_holds_the_words_whose_middles_lie_in_it()
{
    QFETCH(int, top);
    QFETCH(int, bottom);
    QFETCH(int, words);
    QFETCH(int, characters);

    Reading reading;
    reading.words = {{{0, 10, 120, 50}, 90, 4}, {{140, 10, 220, 50}, 50, 3}, {{0, 60, 150, 90}, 80, 5}};
    const Reading part = reading.within({0, top, 400, bottom});
    QCOMPARE(part.characters, characters);
    QCOMPARE(int(part.words.size()), words);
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
    // Lines bending one way decide by the one that bends most; straight
    // lines beside curled ones bend either way, as a noisy scan's do.
    const QImage twelve = text_image(prose_lines(12), english_font, 28);
    QTest::addRow("12 lines curled a little above 12 curled more")
        << stacked(curled(twelve, 20), curled(twelve, 60)) << true;
    QTest::addRow("12 straight lines above 12 curled ones") << stacked(twelve, curled(twelve, 60)) << false;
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
    // A first reading that cost nothing leaves the least budget, 0.27 s of
    // work: a word reads within it, a page of 60 lines (some seconds) does
    // not, and is stopped by the count of its words, whatever the clock says.
    const PixPtr word = pix_of(text_image({QStringLiteral("Invoice")}, english_font, 32));
    const PixPtr page = pix_of(text_image(prose_lines(60), english_font, 24));
    tesseract::TessBaseAPI engine;
    silence_diagnostics(engine);
    engine.Init(nullptr, "eng");
    // The engine's first recognition also sets up its model, which a first
    // reading has paid for before any budget.
    engine.SetImage(word.get());
    QCOMPARE(engine.Recognize(nullptr), 0);
    engine.Clear();

    ReadingBudget for_word(0, {}, 1e6);
    engine.SetImage(word.get());
    QCOMPARE(engine.Recognize(for_word.start(0, false)), 0);
    QVERIFY(!for_word.spent());
    engine.Clear();

    ReadingBudget for_page(0, {}, 1e6);
    engine.SetImage(page.get());
    QVERIFY(engine.Recognize(for_page.start(0, false)) != 0);
    QVERIFY(for_page.spent());
    QVERIFY(!for_page.allows(0, false));
    engine.Clear();
}

void SecondLookPartsTest::the_budget_counts_the_pixels_of_whole_readings()
{
    // Twice the page's pixels and 2 megapixels: 6 megapixels for a page of 2.
    ReadingBudget budget(10, {}, 2e6);
    QVERIFY(budget.allows(6e6, true));
    QVERIFY(!budget.allows(6e6 + 1, true));
    budget.start(4e6, true);
    QVERIFY(budget.allows(2e6, true));
    QVERIFY(!budget.allows(2e6 + 1, true));
}

void SecondLookPartsTest::the_memory_allowance_holds_a_look_to_one_copy_of_the_page_data()
{
    QTest::addColumn<double>("page_pixels");
    QTest::addColumn<int>("page_depth");
    // What the look would do: read an image of `pixels` at `depth` bits, a
    // copy made for it or one held anyway; or, at a depth of 0, load
    // orientation detection's engine.
    QTest::addColumn<double>("pixels");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<bool>("allowed");

    QTest::addRow("a page read again as it is") << 1e7 << 1 << 1e7 << 1 << false << true;
    QTest::addRow("a colour copy of a colour page's sides") << 1e7 << 32 << 1e7 << 32 << true << true;
    // 1 megapixel of grey allows 9 MB and 8 MB: a grey copy of up to
    // 2898101 pixels, each its byte and the engine's 5.
    QTest::addRow("a grey copy to the byte") << 1e6 << 8 << 2898101.0 << 8 << true << true;
    QTest::addRow("a grey copy a pixel over") << 1e6 << 8 << 2898102.0 << 8 << true << false;
    // A scan of 10 megapixels in black and white, enlarged 1.5 times in grey:
    // the engine's reading grows with the copy's pixels.
    QTest::addRow("a bilevel scan enlarged in grey") << 1e7 << 1 << 2.25e7 << 8 << true << false;
    // A word cut to its ink in letters of 450 pixels, 1437 x 453, with a
    // margin of a letter's height all round: 2311 x 1327.
    QTest::addRow("a big word with its margin, in colour") << 1437.0 * 453 << 32 << 2311.0 * 1327 << 32 << true << false;
    QTest::addRow("a big word with its margin, bilevel") << 1437.0 * 453 << 1 << 2311.0 * 1327 << 1 << true << true;
    // Its 42 MB: beside a colour page of 2546542 pixels or more.
    QTest::addRow("orientation detection beside a colour page of its size") << 2546542.0 << 32 << 0.0 << 0 << false << true;
    QTest::addRow("orientation detection beside a colour page a pixel smaller")
        << 2546541.0 << 32 << 0.0 << 0 << false << false;
    QTest::addRow("orientation detection beside a bilevel cartoon of 329 x 400")
        << 329.0 * 400 << 1 << 0.0 << 0 << false << false;
}

void SecondLookPartsTest::the_memory_allowance_holds_a_look_to_one_copy_of_the_page()
{
    QFETCH(double, page_pixels);
    QFETCH(int, page_depth);
    QFETCH(double, pixels);
    QFETCH(int, depth);
    QFETCH(bool, copy);
    QFETCH(bool, allowed);

    const MemoryAllowance memory(page_pixels, page_depth);
    QCOMPARE(depth == 0 ? memory.allows_orientation_detection() : memory.allows_reading(pixels, depth, copy), allowed);
}

void SecondLookPartsTest::a_word_is_sure_from_its_confidence_of_60_data()
{
    QTest::addColumn<int>("confidence");
    QTest::addColumn<bool>("sure");

    // Legible readings have 95 to 100 % of their characters in words of 60
    // or more, garbage 2 to 75 %.
    QTest::addRow("59") << 59 << false;
    QTest::addRow("60") << 60 << true;
}

void SecondLookPartsTest::a_word_is_sure_from_its_confidence_of_60()
{
    QFETCH(int, confidence);
    QFETCH(bool, sure);

    const Reading reading = reading_of_words({QRect(0, 0, 50, 20)}, confidence);
    const Reading counted = reading.within({0, 0, 100, 100});
    QCOMPARE(counted.characters, 5);
    QCOMPARE(counted.sure_characters, sure ? 5 : 0);
}

void SecondLookPartsTest::words_cover_the_ink_that_looks_like_text_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<QList<QRect>>("words");
    QTest::addColumn<QList<QRect>>("solid");
    QTest::addColumn<QList<QRect>>("hollow");
    QTest::addColumn<bool>("covered");

    // Nine letters of twenty inside the word's box: 45 % of the ink.
    QTest::addRow("45 %% of the letters in words")
        << QSize(700, 60) << QList<QRect>{QRect(0, 10, 280, 40)}
        << blocks(9, 1, {10, 10}, {20, 30}, {30, 0}) + blocks(11, 1, {300, 10}, {20, 30}, {30, 0}) << QList<QRect>{}
        << false;
    // Beside a word 40 pixels high, what looks like text outside it: shapes
    // from a quarter of its height to twice it, at most three times as
    // wide; what they hold of ink, not their boxes.
    const QRect word(0, 0, 100, 40);
    const QRect letter(10, 0, 20, 40);
    QTest::addRow("letters a quarter of the word's height outside it")
        << QSize(360, 50) << QList<QRect>{word} << QList<QRect>{letter} + blocks(10, 1, {120, 10}, {12, 12}, {20, 0})
        << QList<QRect>{} << false;
    QTest::addRow("shapes three times the word's height wide outside it")
        << QSize(360, 50) << QList<QRect>{word} << QList<QRect>{letter} + blocks(2, 1, {120, 10}, {100, 20}, {120, 0})
        << QList<QRect>{} << false;
    QTest::addRow("hollow letters and a block outside the word")
        << QSize(520, 210) << QList<QRect>{word} << QList<QRect>{letter, QRect(300, 0, 200, 200)}
        << blocks(2, 1, {120, 0}, {30, 40}, {40, 0}) << true;
    QTest::addRow("no words") << QSize(100, 100) << QList<QRect>{} << QList<QRect>{QRect(40, 40, 20, 20)}
                              << QList<QRect>{} << false;
}

void SecondLookPartsTest::words_cover_the_ink_that_looks_like_text()
{
    QFETCH(QSize, page);
    QFETCH(QList<QRect>, words);
    QFETCH(QList<QRect>, solid);
    QFETCH(QList<QRect>, hollow);
    QFETCH(bool, covered);

    const PixPtr binary = drawn_binary(page, solid, hollow);
    const InkCoverage coverage = ink_coverage(reading_of_words(words), binary.get());
    QVERIFY(coverage.any);
    QCOMPARE(coverage.covered, covered);
}

void SecondLookPartsTest::shapes_of_letters_tell_text_cut_to_its_ink_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<QList<QRect>>("solid");
    QTest::addColumn<int>("letters");
    QTest::addColumn<bool>("cut");

    // White on the left only: the letters touch the other three edges.
    QTest::addRow("a word cut to its ink but on the left")
        << QSize(118, 30) << blocks(4, 1, {29, 0}, {20, 30}, {23, 0}) << 4 << true;
    // Within a third of their height of the edges, as crops of digits that
    // the engine misread: cut, and not past it.
    QTest::addRow("digits 27 high with 6 to 8 pixels of white round them")
        << QSize(72, 42) << blocks(3, 1, {8, 7}, {18, 27}, {20, 0}) << 3 << true;
    QTest::addRow("digits 27 high with 10 pixels of white round them")
        << QSize(78, 47) << blocks(3, 1, {10, 10}, {18, 27}, {20, 0}) << 3 << false;
    // Up to eight times as high as wide: a letter "l" or "I".
    QTest::addRow("bars six times as high as wide")
        << QSize(100, 40) << blocks(5, 1, {10, 8}, {4, 24}, {15, 0}) << 5 << false;
    // More than four times as wide as high: rules, not letters run together.
    QTest::addRow("bars five times as wide as high")
        << QSize(400, 40) << blocks(5, 1, {10, 14}, {60, 12}, {70, 0}) << 0 << false;
}

void SecondLookPartsTest::shapes_of_letters_tell_text_cut_to_its_ink()
{
    QFETCH(QSize, page);
    QFETCH(QList<QRect>, solid);
    QFETCH(int, letters);
    QFETCH(bool, cut);

    const PixPtr binary = drawn_binary(page, solid);
    const InkShapes shapes = ink_shapes(binary.get());
    QCOMPARE(shapes.letters, letters);
    QCOMPARE(shapes.cut, cut);
}

void SecondLookPartsTest::text_lines_are_told_by_shapes_of_one_size_data()
{
    QTest::addColumn<QImage>("page");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("run_down");
    QTest::addColumn<int>("letter_height");  // -1: any

    // Shapes are counted on the page halved to 1250 pixels at most: letters
    // 300 pixels high on a page 6000 wide are 38 there.
    QTest::addRow("three rows of letters 300 pixels high")
        << page_of_blocks({6000, 2000}, blocks(20, 3, {100, 200}, {200, 300}, {280, 500})) << true << false << 304;
    // Dots 3 pixels high, as grey noise thresholds to, in rows all the same.
    QTest::addRow("rows of dots 3 pixels high")
        << page_of_blocks({400, 200}, blocks(50, 10, {10, 10}, {3, 3}, {7, 18})) << false << false << 3;
    // Fewer than 16 shapes of one size: a photo's few, or a word or two.
    QTest::addRow("one row of 14 letters") << page_of_blocks({700, 200}, blocks(14, 1, {20, 20}, {20, 30}, {26, 0}))
                                           << false << false << -1;
    // Columns set solid score higher down than across, and with less
    // confidence.
    QTest::addRow("vertical Japanese")
        << vertical_columns({QStringLiteral("吾輩は猫である。名前はまだ無い。"),
                             QStringLiteral("どこで生れたかとんと見当がつかぬ。"),
                             QStringLiteral("何でも薄暗いじめじめした所で泣いて"),
                             QStringLiteral("いた事だけは記憶している。吾輩は"),
                             QStringLiteral("ここで始めて人間というものを見た。")},
                            japanese_font, 48)
        << true << true << -1;
}

void SecondLookPartsTest::text_lines_are_told_by_shapes_of_one_size()
{
    QFETCH(QImage, page);
    QFETCH(bool, found);
    QFETCH(bool, run_down);
    QFETCH(int, letter_height);

    const PixPtr binary = binary_of(page);
    const TextLines lines = text_lines(binary.get());
    qInfo("letters %d pixels high, found %d, run down %d", lines.letter_height, lines.found, lines.run_down);
    QCOMPARE(lines.found, found);
    if (found)
        QCOMPARE(lines.run_down, run_down);
    if (letter_height >= 0)
        QCOMPARE(lines.letter_height, letter_height);
}

void SecondLookPartsTest::dewarping_is_asked_from_15_long_lines_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("enough");

    QTest::addRow("14") << 14 << false;
    QTest::addRow("15") << 15 << true;
}

void SecondLookPartsTest::dewarping_is_asked_from_15_long_lines()
{
    QFETCH(int, lines);
    QFETCH(bool, enough);

    // Lines of 400 pixels, 20 high, one under the other.
    Reading reading;
    for (int line = 0; line < lines; ++line)
        reading.lines.push_back({{20, 40 * line, 420, 40 * line + 20}, 20, 40 * line + 16, 420, 40 * line + 16});
    const CurledLines curl = curled_lines(reading);
    QCOMPARE(curl.long_lines, lines);
    QCOMPARE(curl.enough, enough);
    QVERIFY(!curl.broken);
}

void SecondLookPartsTest::text_cut_to_its_ink_gets_a_margin_of_a_letter_data()
{
    QTest::addColumn<int>("letter_height");
    QTest::addColumn<int>("margin");

    QTest::addRow("5 pixels") << 5 << 10;
    QTest::addRow("32 pixels") << 32 << 32;
}

void SecondLookPartsTest::text_cut_to_its_ink_gets_a_margin_of_a_letter()
{
    QFETCH(int, letter_height);
    QFETCH(int, margin);

    QCOMPARE(margin_for(letter_height), margin);
}

void SecondLookPartsTest::a_levelled_copy_is_refused_past_the_sides_the_engine_takes_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<float>("degrees");
    QTest::addColumn<bool>("made");

    QTest::addRow("100 x 50 by 30 degrees") << QSize(100, 50) << 30.0f << true;
    // The engine takes a page 2000 pixels wide up to 28754 high, and one
    // 3390 wide up to 18874: levelled, it grows to 3390 x 20091.
    QTest::addRow("2000 x 20000 by 4 degrees") << QSize(2000, 20000) << 4.0f << false;
}

void SecondLookPartsTest::a_levelled_copy_is_refused_past_the_sides_the_engine_takes()
{
    QFETCH(QSize, page);
    QFETCH(float, degrees);
    QFETCH(bool, made);

    const PixPtr pix = drawn_binary(page, {QRect(10, 10, 20, 20)});
    const PixPtr copy = turned_and_levelled(pix.get(), 0, degrees);
    QCOMPARE(copy != nullptr, made);
    if (!copy)
        return;
    // Grown to hold all of the page.
    const double cosine = std::cos(degrees * M_PI / 180), sine = std::sin(degrees * M_PI / 180);
    QCOMPARE(pixGetWidth(copy.get()), int(std::lround(page.width() * cosine + page.height() * sine)));
    QCOMPARE(pixGetHeight(copy.get()), int(std::lround(page.width() * sine + page.height() * cosine)));
}

void SecondLookPartsTest::uneven_light_is_paper_turned_black_data()
{
    QTest::addColumn<QImage>("page");
    // Where the engine's threshold made the page black.
    QTest::addColumn<QList<QRect>>("black");
    QTest::addColumn<bool>("uneven");

    const QSize size(512, 512);
    const QRect right_half(256, 0, 256, 512);
    const auto grey = [&](auto level_at) {
        QImage page(size, QImage::Format_Grayscale8);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                page.scanLine(y)[x] = uchar(level_at(x, y));
        return page;
    };
    // Light falling from the top, the lower paper turned black.
    const QImage falling = grey([](int, int y) { return 255 - 191 * y / 511; });
    QTest::addRow("light falling downwards") << falling << QList<QRect>{QRect(0, 300, 512, 212)} << true;
    // As a palette of warm greys: a PNG of a palette that is all grey is read
    // as grey.
    QImage warm(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        const int level = 255 - 191 * y / 511;
        for (int x = 0; x < size.width(); ++x)
            warm.setPixel(x, y, qRgb(level, level, level * 9 / 10));
    }
    QTest::addRow("light falling downwards, in a palette")
        << warm.convertToFormat(QImage::Format_Indexed8) << QList<QRect>{QRect(0, 300, 512, 212)} << true;
    // Steps of brightness of more than 32 levels are the edges of something
    // dark on the paper, not light falling off.
    QTest::addRow("a step of 40 levels") << grey([](int x, int) { return x < 256 ? 255 : 215; })
                                         << QList<QRect>{right_half} << false;
    QTest::addRow("a step of 226 levels, bright as paper beyond a dark band")
        << grey([](int x, int) { return x < 256 ? 255 : x < 288 ? 0 : 226; }) << QList<QRect>{right_half} << false;
    // The light of a colour page is its green.
    QImage red(size, QImage::Format_RGB32);
    red.fill(Qt::white);
    QPainter(&red).fillRect(right_half, QColor(255, 200, 200));
    QTest::addRow("pink beside white") << red << QList<QRect>{right_half} << false;
    // Less than 5 % of the paper turned black: 88 x 88 pixels of 512 x 512.
    QTest::addRow("3 %% of the paper turned black") << grey([](int, int) { return 255; })
                                                    << QList<QRect>{QRect(200, 200, 88, 88)} << false;
}

void SecondLookPartsTest::uneven_light_is_paper_turned_black()
{
    QFETCH(QImage, page);
    QFETCH(QList<QRect>, black);
    QFETCH(bool, uneven);

    const PixPtr pix = pix_of(page);
    QCOMPARE(pixGetColormap(pix.get()) != nullptr, page.format() == QImage::Format_Indexed8);
    const PixPtr binary = drawn_binary(page.size(), black);
    QCOMPARE(light_is_uneven(pix.get(), binary.get()), uneven);
}

void SecondLookPartsTest::orientation_detection_gives_the_quarter_turns_to_upright_data()
{
    QTest::addColumn<QImage>("page");
    QTest::addColumn<int>("quarters");  // -1: it cannot tell

    const QImage upright = text_image(prose_lines(6), english_font, 32);
    for (const int degrees : {0, 90, 180, 270})
        QTest::addRow("turned %d", degrees) << turned(upright, degrees) << (4 - degrees / 90) % 4;
    // Letters of 80 pixels and more are halved twice for it: once, it is
    // less sure of them than it must be.
    const QStringList large = {QStringLiteral("The committee met on Tuesday"),
                               QStringLiteral("to review the budget for the"),
                               QStringLiteral("coming year and every invoice")};
    QTest::addRow("letters 115 pixels high, turned 180") << turned(text_image(large, english_font, 200), 180) << 2;
    // Korean, judged upside down at a confidence of 5.5, below the 6 that
    // orientation detection must reach.
    const QImage korean = text_image(sample_lines(QStringLiteral("kor"), 6), QStringLiteral("Noto Sans CJK KR"), 32);
    QTest::addRow("Korean turned 90, judged wrongly") << turned(korean, 90) << -1;
}

void SecondLookPartsTest::orientation_detection_gives_the_quarter_turns_to_upright()
{
    QFETCH(QImage, page);
    QFETCH(int, quarters);

    tesseract::TessBaseAPI orientation;
    silence_diagnostics(orientation);
    QCOMPARE(orientation.Init(nullptr, "osd"), 0);
    orientation.SetPageSegMode(tesseract::PSM_OSD_ONLY);
    const PixPtr binary = binary_of(page);
    const int letter_height = ink_shapes(binary.get()).letter_height;
    qInfo("letters %d pixels high", letter_height);
    QCOMPARE(upright_quarters(orientation, binary.get(), letter_height), quarters);
}

QTEST_MAIN(SecondLookPartsTest)
#include "second_look_parts_test.moc"

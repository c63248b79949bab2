/*
 * Checks when LanguageReload calls for a reload before a page, going by pixel counts alone. Each
 * data row gives the pages already read, the next page and the expected answer, and the test
 * replays them on a fresh object.
 */
#include "app/engine/language_reload.h"

#include <QList>
#include <QTest>

class LanguageReloadTest : public QObject {
    Q_OBJECT

private slots:
    void only_a_big_page_larger_than_all_before_it_reloads_data();
    void only_a_big_page_larger_than_all_before_it_reloads();
};

namespace {

constexpr qint64 a4_at_300_dpi = 2480 * 3508;
constexpr qint64 a5_at_300_dpi = 1748 * 2480;
constexpr qint64 one_line = 1500 * 60;
constexpr qint64 small_page = 844 * 645;

}  // namespace

void LanguageReloadTest::only_a_big_page_larger_than_all_before_it_reloads_data()
{
    QTest::addColumn<QList<qint64>>("read");  // the pages read since the last load
    QTest::addColumn<qint64>("page");
    QTest::addColumn<bool>("reloads");

    QTest::addRow("the first page") << QList<qint64>{} << a4_at_300_dpi << false;
    // The largest page read counts, not the latest: 4,335,040 pixels exceed the line's 90,000 but
    // not the A4 page's 8,699,840.
    QTest::addRow("a smaller page") << QList<qint64>{a4_at_300_dpi, one_line} << a5_at_300_dpi << false;
    // The drawn pages of a folder, all of one size, load once.
    QTest::addRow("a page as large as the largest") << QList<qint64>{a4_at_300_dpi} << a4_at_300_dpi << false;
    // Being larger is not enough: 544,380 pixels exceed 90,000, yet the page is still too small to
    // reload for.
    QTest::addRow("a larger small page") << QList<qint64>{one_line, one_line} << small_page << false;
    QTest::addRow("a larger big page") << QList<qint64>{a5_at_300_dpi, one_line} << a4_at_300_dpi << true;
    QTest::addRow("a big page after lines") << QList<qint64>{one_line, small_page} << a5_at_300_dpi << true;
}

void LanguageReloadTest::only_a_big_page_larger_than_all_before_it_reloads()
{
    QFETCH(QList<qint64>, read);
    QFETCH(qint64, page);
    QFETCH(bool, reloads);

    LanguageReload reload;
    // What a load leaves behind it counts for nothing after the next.
    reload.reading(a4_at_300_dpi * 4);
    // Were the 34,799,360 pixels above still counted, no page here would be larger, and both rows
    // expecting true would fail.
    reload.loaded();
    for (const qint64 pixels : read)
        reload.reading(pixels);
    QCOMPARE(reload.due_before(page), reloads);
}

QTEST_MAIN(LanguageReloadTest)
#include "language_reload_test.moc"

#include "app/engine/recognition_memory.h"
#include "app/image/pix_ptr.h"
#include "test_support.h"

#include <QTest>

#include <leptonica/allheaders.h>

class RecognitionMemoryTest : public QObject {
    Q_OBJECT

private slots:
    void a_page_is_counted_as_the_engine_copies_it_data();
    void a_page_is_counted_as_the_engine_copies_it();
};

void RecognitionMemoryTest::a_page_is_counted_as_the_engine_copies_it_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("available");

    // 10000 x 10000 pixels at 300 dpi: its black-and-white copy (12.5 MB),
    // a grey copy and a map of thresholds (200 MB) and the projection at a
    // third of its sides (67 MB) for all but the 1-bit page, and its own
    // copy, which the engine makes in 8 bits of a page of 2 or 4 (100 MB).
    QTest::addRow("1 bit") << 1 << true;
    QTest::addRow("2 bits") << 2 << false;
    QTest::addRow("4 bits") << 4 << false;
}

void RecognitionMemoryTest::a_page_is_counted_as_the_engine_copies_it()
{
    QFETCH(int, depth);
    QFETCH(bool, available);

    const PixPtr page(pixCreate(10000, 10000, depth));
    QVERIFY(page);
    pixSetResolution(page.get(), 300, 300);
    // Between 292 MB, which the 2- and 4-bit pages would need if their own
    // copy were as small as theirs, and the 379 MB that they need.
    const AddressSpaceLimit limit(335'000'000);
    QCOMPARE(recognition_memory_available(page.get()), available);
}

QTEST_MAIN(RecognitionMemoryTest)
#include "recognition_memory_test.moc"

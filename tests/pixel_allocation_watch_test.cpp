#include "app/engine/pixel_allocation_watch.h"
#include "app/image/image_file.h"
#include "test_support.h"

#include <leptonica/allheaders.h>

#include <QTest>

class PixelAllocationWatchTest : public QObject {
    Q_OBJECT

private slots:
    void failed_allocations_are_noted_data();
    void failed_allocations_are_noted();
};

void PixelAllocationWatchTest::failed_allocations_are_noted_data()
{
    QTest::addColumn<int>("height");  // of a 32-bit image 30000 pixels wide
    QTest::addColumn<bool>("fails");  // under the limit of 512 MB more
    // Leptonica itself refuses 2 GB and more, without asking for the memory.
    QTest::newRow("1.8 GB") << 15000 << true;
    QTest::newRow("3.6 MB") << 30 << false;
}

void PixelAllocationWatchTest::failed_allocations_are_noted()
{
    QFETCH(int, height);
    QFETCH(bool, fails);
    PixPtr pix;
    bool noted = false;
    {
        const AddressSpaceLimit limit(std::size_t(512) << 20);
        const PixelAllocationWatch watch;
        pix.reset(pixCreate(30000, height, 32));
        noted = watch.any_failed();
    }
    QCOMPARE(!pix, fails);
    QCOMPARE(noted, fails);
    // A watch starts from nothing, and what the last one saw allocated is freed after it.
    const PixelAllocationWatch later;
    pix.reset(pixCreate(100, 100, 8));
    QVERIFY(pix && !later.any_failed());
}

QTEST_GUILESS_MAIN(PixelAllocationWatchTest)
#include "pixel_allocation_watch_test.moc"

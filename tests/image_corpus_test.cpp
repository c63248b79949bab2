// The fuzzer's seed images and every input that fuzzing found a fault with,
// opened and decoded as the run does it: each gives its pages or a report, and
// none breaks what the run relies on (see fuzz/image_file_check.h).
#include "image_file_check.h"
#include "seed_images.h"
#include "test_support.h"

#include <QDir>
#include <QHash>
#include <QTest>

namespace {

DecodeOutcome outcome_of(const QByteArray& bytes)
{
    return open_and_decode(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
}

}  // namespace

class ImageCorpusTest : public QObject {
    Q_OBJECT

private slots:
    void seed_images_open_or_are_refused_data();
    void seed_images_open_or_are_refused();
    void regression_inputs_are_refused_data();
    void regression_inputs_are_refused();
};

void ImageCorpusTest::seed_images_open_or_are_refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("reason");
    for (const SeedImage& seed : seed_images())
        QTest::newRow(qPrintable(seed.name)) << seed.bytes << seed.pages << seed.reason;
}

void ImageCorpusTest::seed_images_open_or_are_refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, pages);
    QFETCH(QString, reason);
    try {
        const DecodeOutcome outcome = outcome_of(bytes);
        const QString failure = QString::fromStdString(outcome.failure);
        if (pages > 0)
            QCOMPARE(failure, QString());
        else
            QVERIFY2(!failure.isEmpty(), "a broken image was decoded");
        QVERIFY2(failure.contains(reason), qPrintable(failure));
        QCOMPARE(outcome.pages, pages);
    } catch (const std::exception& fault) {
        QFAIL(fault.what());
    }
}

// Each file of fuzz/regressions is an input that once crashed, leaked or broke a
// promise; all of them are damaged or hostile, so each must now be refused, where
// the fault was a missing check with the report of that check.
void ImageCorpusTest::regression_inputs_are_refused_data()
{
    const QHash<QString, QString> reasons = {
        // The AV1 decoder copied the item's data from a null pointer when it had none.
        {QStringLiteral("avif-item-with-no-data.avif"), QStringLiteral("the image data cannot be decoded")},
        // What decoding it would hold was reckoned from an overlay's sides of 32 bits, past 64 bits.
        {QStringLiteral("heic-overlay-declaring-sides-of-32-bits.heic"), QStringLiteral("its image grid or overlay: ")},
        // giflib allocated the frame's 900 million bytes while Leptonica read "the header".
        {QStringLiteral("gif-frame-declaring-34580x26073.gif"), QStringLiteral("34580 x 26073 pixels")},
        // Its first page, 32767 x 2559 and within the limits, took 640 MB to decode
        // before the second page's header was looked at.
        {QStringLiteral("tiff-second-page-declaring-50431x65535.tif"), QStringLiteral("page 2 of 'entry' as an image: the image is 50431 x 65535")},
    };
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    const QDir folder(QStringLiteral(FUZZ_REGRESSIONS));
    QStringList names = folder.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    names.removeAll(QStringLiteral("README.md"));
    for (const QString& name : names)
        QTest::newRow(qPrintable(name)) << folder.filePath(name) << reasons.value(name);
    if (names.isEmpty())
        QTest::newRow("none yet") << QString() << QString();
}

void ImageCorpusTest::regression_inputs_are_refused()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    if (path.isEmpty())
        QSKIP("fuzzing has found nothing to keep");
    try {
        const DecodeOutcome outcome = outcome_of(file_bytes(path));
        const QString failure = QString::fromStdString(outcome.failure);
        QVERIFY2(!failure.isEmpty(), "the input was decoded");
        QVERIFY2(failure.contains(reason), qPrintable(failure));
        if (!reason.isEmpty())
            QCOMPARE(outcome.pages, 0);  // refused before anything was decoded
        qInfo("%s", qPrintable(failure));
    } catch (const std::exception& fault) {
        QFAIL(fault.what());
    }
}

QTEST_MAIN(ImageCorpusTest)
#include "image_corpus_test.moc"

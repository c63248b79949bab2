// The fuzzer's seed images and every input that fuzzing found a fault with,
// opened and decoded as the run does it: each gives its pages or a report, and
// none breaks what the run relies on (see fuzz/image_file_check.h).
#include "image_file_check.h"
#include "seed_images.h"
#include "test_support.h"

#include <QDir>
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
    for (const SeedImage& seed : seed_images())
        QTest::newRow(qPrintable(seed.name)) << seed.bytes << seed.pages;
}

void ImageCorpusTest::seed_images_open_or_are_refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, pages);
    try {
        const DecodeOutcome outcome = outcome_of(bytes);
        if (pages > 0)
            QCOMPARE(QString::fromStdString(outcome.failure), QString());
        else
            QVERIFY2(!outcome.failure.empty(), "a broken image was decoded");
        QCOMPARE(outcome.pages, pages);
    } catch (const std::exception& fault) {
        QFAIL(fault.what());
    }
}

// Each file of fuzz/regressions is an input that once crashed, leaked or broke a
// promise; all of them are damaged or hostile, so each must now be refused.
void ImageCorpusTest::regression_inputs_are_refused_data()
{
    QTest::addColumn<QString>("path");
    const QDir folder(QStringLiteral(FUZZ_REGRESSIONS));
    QStringList names = folder.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    names.removeAll(QStringLiteral("README.md"));
    for (const QString& name : names)
        QTest::newRow(qPrintable(name)) << folder.filePath(name);
    if (names.isEmpty())
        QTest::newRow("none yet") << QString();
}

void ImageCorpusTest::regression_inputs_are_refused()
{
    QFETCH(QString, path);
    if (path.isEmpty())
        QSKIP("fuzzing has found nothing to keep");
    try {
        const DecodeOutcome outcome = outcome_of(file_bytes(path));
        QVERIFY2(!outcome.failure.empty(), "the input was decoded");
        qInfo("%s", outcome.failure.c_str());
    } catch (const std::exception& fault) {
        QFAIL(fault.what());
    }
}

QTEST_MAIN(ImageCorpusTest)
#include "image_corpus_test.moc"

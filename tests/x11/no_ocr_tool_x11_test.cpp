/*
 * Runs the program on a folder with one image but an empty trained-data folder, and checks its
 * exit status and everything it wrote. Each data row sets how many presses of the run button reach
 * it.
 */
#include "program_driver.h"
#include "test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class NoOcrToolX11Test : public QObject {
    Q_OBJECT

private slots:
    void run_without_trained_data_ends_the_program_with_status_1_data();
    void run_without_trained_data_ends_the_program_with_status_1();
};

void NoOcrToolX11Test::run_without_trained_data_ends_the_program_with_status_1_data()
{
    QTest::addColumn<int>("presses");
    QTest::newRow("one press") << 1;
    // The second press waits in the queue while the first run ends the program:
    // it must start no run of its own (the driver makes sure it is queued).
    QTest::newRow("two presses at once") << 2;
}

void NoOcrToolX11Test::run_without_trained_data_ends_the_program_with_status_1()
{
    QFETCH(int, presses);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString empty_data = work.filePath(QStringLiteral("tessdata"));
    const QString folder = work.filePath(QStringLiteral("images"));
    QVERIFY(QDir().mkpath(empty_data));
    QVERIFY(QDir().mkpath(folder));
    save_image(text_image({QStringLiteral("Never read")}), folder + QStringLiteral("/page.png"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Must be set before the driver is built, since its constructor starts the program with this
    // environment.
    environment.insert(QStringLiteral("TESSDATA_PREFIX"), empty_data);
    ProgramDriver program(environment);
    // Rows count from 0: Home, then one Down, picks the second entry, the "01_英語 / English"
    // expected below.
    program.pick_language(1);
    program.type_path(folder);
    program.press_run(presses);

    // A crash or a driver step that failed gives -1 here, so neither passes for status 1.
    QCOMPARE(program.wait_for_exit(), 1);
    // Compared whole, so lines from a second run would fail the row.
    QCOMPARE(QString::fromUtf8(program.standard_output()),
             folder + QStringLiteral("\n") + folder + QStringLiteral("/*\n01_英語 / English\neng\n No OCR tool found\n"));
    QCOMPARE(program.standard_error(), QByteArray());
}

QTEST_MAIN(NoOcrToolX11Test)
#include "no_ocr_tool_x11_test.moc"

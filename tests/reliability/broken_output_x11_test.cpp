// Standard output that cannot be written: to /dev/full, to a pipe whose reader
// has gone (before the run, or after its diagnostic lines, so that the text is
// the first line lost), closed. Each run stops at the line that failed with one
// report on standard error, nothing is appended for the text that could not be
// written, the program does not die, and a later run reports the same way.
// Without trained data, the end that the run asks for stands even when its last
// line cannot be written (to /dev/full, into a file at its size limit).
#include "languages/language_table.h"
#include "program_driver.h"
#include "reliability_support.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int english_row = 1;

}  // namespace

class BrokenOutputX11Test : public QObject {
    Q_OBJECT

private slots:
    void runs_stop_with_a_report_data();
    void runs_stop_with_a_report();
    void no_trained_data_with_broken_output_data();
    void no_trained_data_with_broken_output();
};

void BrokenOutputX11Test::runs_stop_with_a_report_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("reason");
    QTest::newRow("/dev/full") << QStringLiteral("full") << QStringLiteral("No space left on device");
    QTest::newRow("pipe whose reader has gone") << QStringLiteral("gone-reader") << QStringLiteral("Broken pipe");
    QTest::newRow("pipe whose reader goes after the diagnostics")
        << QStringLiteral("gone-after-7") << QStringLiteral("Broken pipe");
    QTest::newRow("closed") << QStringLiteral("closed") << QStringLiteral("Bad file descriptor");
}

void BrokenOutputX11Test::runs_stop_with_a_report()
{
    QFETCH(QString, output);
    QFETCH(QString, reason);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString folder = work.filePath(QStringLiteral("pages"));
    QVERIFY(QDir().mkpath(folder));
    // Three pages: the first text fails to be written while the process
    // reading the pages is still at work on the others.
    for (const char* page : {"/page-1.png", "/page-2.png", "/page-3.png"})
        save_image(text_image({QStringLiteral("Nobody reads this line")}), folder + QLatin1String(page));

    ProgramDriver program(environment_for_streams(output), streams_launcher);
    program.pick_language(english_row);
    program.type_path(folder);
    // The reader that the launcher gave standard output to is the program's
    // child too, once the launcher has become the program.
    const qint64 pid = window_process(program.window());
    const QString children = child_processes(pid);

    QStringList reports;
    for (int run = 1; run <= 2; ++run) {
        QElapsedTimer clock;
        clock.start();  // from the key press: the time a person waits
        program.press_run();
        const bool answered = program.wait_while_busy(
            [&] {
                reports = reports_in(program.standard_error());
                return reports.size() == run && program.standard_error().endsWith('\n');
            });
        qInfo("%s, run %d: answer in %lld ms", qPrintable(output), run, clock.elapsed());
        QVERIFY2(answered, program.standard_error().constData());
        QVERIFY2(program.running(), "the program died");
        // The process that read the pages, still at work or done, ended and waited for.
        QCOMPARE(child_processes(pid), children);
    }
    qInfo("  stderr: %s", qPrintable(one_line(program.standard_error())));
    QCOMPARE(reports.constFirst(),
             QStringLiteral("Exception in handler print_txtval:\nCannot write to standard output: ") + reason
                 + QLatin1Char('\n'));
    QCOMPARE(reports.constLast(), reports.constFirst());
    // Nothing was appended: the result area is still empty.
    const QString shown = program.result_text();
    qInfo("  result area: %s", qPrintable(one_line(shown.toUtf8())));
    QCOMPARE(shown, QString());
    QCOMPARE(program.standard_output(), QByteArray());

    program.close_window();
    QCOMPARE(program.wait_for_exit(), 0);
    QCOMPARE(reports_in(program.standard_error()).size(), 2);
}

void BrokenOutputX11Test::no_trained_data_with_broken_output_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("status");  // 0: the program stays, to be closed
    // The four lines get out and " No OCR tool found" does not: the end stands.
    // A file that holds the four lines and no more, not a pipe whose reader
    // leaves after them: the fifth line, written as soon as no tool is found,
    // could still reach such a pipe before its reader had gone.
    QTest::newRow("file that holds the four lines and no more") << QStringLiteral("file-of-four-lines")
                                                                << QStringLiteral("File too large") << 1;
    // Already the first line fails, and a run stops at the line that fails,
    // before it looks for a tool: the window stays until it is closed.
    QTest::newRow("/dev/full") << QStringLiteral("full") << QStringLiteral("No space left on device") << 0;
}

void BrokenOutputX11Test::no_trained_data_with_broken_output()
{
    QFETCH(QString, output);
    QFETCH(QString, reason);
    QFETCH(int, status);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString empty_data = work.filePath(QStringLiteral("tessdata"));
    QVERIFY(QDir().mkpath(empty_data));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TESSDATA_PREFIX"), empty_data);
    const QString output_file = work.filePath(QStringLiteral("output"));
    const QByteArray four_lines = (work.path() + '\n' + work.path() + "/*\n" + lang_list1.at(english_row) + "\neng\n").toUtf8();
    if (output == QLatin1String("file-of-four-lines")) {
        output = QStringLiteral("file-of-%1").arg(four_lines.size());
        environment.insert(QStringLiteral("OUTPUT_FILE_UNDER_TEST"), output_file);
    }
    ProgramDriver program(environment_for_streams(output, environment), streams_launcher);
    program.pick_language(english_row);
    program.type_path(work.path());
    program.press_run();

    if (status == 0) {
        QVERIFY2(program.wait_while_busy([&] { return reports_in(program.standard_error()).size() == 1; }),
                 program.standard_error().constData());
        QVERIFY2(program.running(), "the program ended");
        program.close_window();
    }
    QCOMPARE(program.wait_for_exit(), status);
    qInfo("%s: status %d, stderr: %s", qPrintable(output), status, qPrintable(one_line(program.standard_error())));
    QCOMPARE(reports_in(program.standard_error()),
             QStringList{QStringLiteral("Exception in handler print_txtval:\nCannot write to standard output: ") + reason
                         + QLatin1Char('\n')});
    if (environment.contains(QStringLiteral("OUTPUT_FILE_UNDER_TEST")))
        QCOMPARE(file_bytes(output_file), four_lines);
}

QTEST_MAIN(BrokenOutputX11Test)
#include "broken_output_x11_test.moc"

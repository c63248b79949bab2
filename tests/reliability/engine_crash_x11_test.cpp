// An engine that aborts in the middle of a folder ends that run and nothing
// else: the texts before the page it aborted on stay on standard output and in
// the result area, one report on standard error names the page and the abort,
// and the same window reads the next folder. The engine aborts for real: its
// Italian trained data is damaged so that it fails an assertion of its own at
// the first lower-case letter it recognises. The same with the program started
// with SIGCHLD ignored, as a parent may leave it: the abort is still told; and
// with the variable that starts the program as a run's recognition process
// left in its environment, which only a run's own request and pipe make it.
#include "languages/language_table.h"
#include "program_driver.h"
#include "reliability_support.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int english_row = 1;
const QString italian = QStringLiteral("020_イタリア語 / Italy");
const QString good_line = QStringLiteral("The next folder reads as ever");
const QString child_signal_ignored = QStringLiteral(RUN_WITH_CHILD_SIGNAL_IGNORED);

}  // namespace

class EngineCrashX11Test : public QObject {
    Q_OBJECT

private slots:
    void an_abort_ends_only_its_run_data();
    void an_abort_ends_only_its_run();
};

void EngineCrashX11Test::an_abort_ends_only_its_run_data()
{
    QTest::addColumn<QString>("launcher");
    // What the program's own recognition processes are started with, left in
    // the environment by something else: the descriptors of the standard
    // streams, or none.
    QTest::addColumn<QString>("recognition_variable");
    QTest::newRow("as started by a desktop") << ProgramDriver::built_program << QString();
    QTest::newRow("SIGCHLD ignored by its parent") << child_signal_ignored << QString();
    QTest::newRow("the recognition variable naming its standard streams")
        << ProgramDriver::built_program << QStringLiteral("0 1");
    QTest::newRow("the recognition variable naming nothing") << ProgramDriver::built_program << QStringLiteral("x");
}

void EngineCrashX11Test::an_abort_ends_only_its_run()
{
    QFETCH(QString, launcher);
    QFETCH(QString, recognition_variable);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString data = data_folder_with(work.filePath(QStringLiteral("data")), {QStringLiteral("eng")});
    write_trained_data_cut_before_lower_case(data, QStringLiteral("ita"));
    // Three pages in the order of the folder's listing: capitals, lower case, capitals.
    const QString folder = work.filePath(QStringLiteral("pages"));
    const QStringList pages = write_in_listing_order(
        folder, {text_image({QStringLiteral("FIRST PAGE 2024")}), text_image({QStringLiteral("the page it aborts on")}),
                 text_image({QStringLiteral("THIRD PAGE")})});
    const QString good_folder = work.filePath(QStringLiteral("good"));
    QVERIFY(QDir().mkpath(good_folder));
    save_image(text_image({good_line}), good_folder + QStringLiteral("/good.png"));
    QString first_text;
    {
        const ScopedEnvironment prefix("TESSDATA_PREFIX", QFile::encodeName(data));
        first_text = cli_text(pages.at(0), QStringLiteral("ita+eng"));
    }
    QVERIFY2(first_text.startsWith(QStringLiteral("FIRST PAGE")), qPrintable(first_text));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TESSDATA_PREFIX"), data);
    environment.insert(QStringLiteral("PROGRAM_UNDER_TEST"), ProgramDriver::built_program);
    if (!recognition_variable.isEmpty())
        environment.insert(QStringLiteral("FOLDER_OCR_RECOGNITION"), recognition_variable);
    ProgramDriver program(environment, launcher);
    const WId window = program.window();
    const qint64 pid = window_process(window);
    program.pick_language(int(lang_list1.indexOf(italian)));
    program.type_path(folder);
    program.press_run();
    QVERIFY2(program.wait_while_busy([&] { return program.standard_error().endsWith('\n'); }),
             qPrintable(one_line(program.standard_output() + program.standard_error())));
    program.wait_until_idle();
    const QByteArray error = program.standard_error();
    const QByteArray first_output = program.standard_output();
    QVERIFY2(program.running(), error.constData());
    QCOMPARE(program.window(), window);
    // The engine's process is gone with the run, waited for.
    QCOMPARE(child_processes(pid), QString());

    program.pick_language(english_row);
    program.type_path(good_folder);
    program.press_run();
    QVERIFY2(program.wait_for_standard_output(good_line.toUtf8()), program.standard_error().constData());
    const QString shown = program.result_text();
    program.close_window();
    QCOMPARE(program.wait_for_exit(), 0);
    qInfo("stdout: %s", qPrintable(one_line(first_output.right(200))));
    qInfo("stderr: %s", qPrintable(one_line(error)));
    qInfo("result area: %s", qPrintable(one_line(shown.toUtf8())));

    // The first run: its seven lines, the first page's text, nothing after it.
    const QList<QByteArray> output_lines = first_output.split('\n');
    QCOMPARE(output_lines.size(), 9);  // and the empty piece after the last line end
    QCOMPARE(output_lines.at(3), QByteArray("ita+eng"));
    QCOMPARE(QString::fromUtf8(output_lines.at(7)), first_text);
    // One report, naming the page the engine aborted on, with the engine's own last words.
    const QStringList reports = reports_in(error);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(QString::fromUtf8(error), reports.constFirst());
    const QString expected = QStringLiteral("Exception in handler print_txtval:\nCannot recognise '%1': the OCR engine "
                                            "stopped on this image (it aborted): ")
                                 .arg(pages.at(1));
    QVERIFY2(reports.constFirst().startsWith(expected), error.constData());
    QVERIFY2(reports.constFirst().contains(QStringLiteral("Assert failed")), error.constData());
    QVERIFY(reports.constFirst().endsWith(QLatin1Char('\n')));
    // The result area: the text from before the abort, then the next folder's.
    QCOMPARE(shown, first_text + QLatin1Char('\n') + good_line + QLatin1Char('\n'));
}

QTEST_MAIN(EngineCrashX11Test)
#include "engine_crash_x11_test.moc"

// Under an address-space limit, a page whose recognition needs more than the
// limit leaves ends its run with a report that says so, not with an empty text
// or a crash, and the same window then reads a small page. The time to the
// answer and the peak memory are printed, next to the engine's own
// command-line tool under the same limit.
#include "program_driver.h"
#include "reliability_support.h"
#include "test_support.h"
#include "test_time.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int english_row = 1;
const QString small_line = QStringLiteral("A small page still reads");
const QString launcher = QStringLiteral(RUN_WITH_ADDRESS_SPACE);

// A white page of `width` x `height` with a line of large text every 400 pixels,
// as a progressive JPEG (decoded whole before the first row is ready).
void write_large_page(const QString& path, int width, int height)
{
    QImage page(width, height, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    QFont font(english_font);
    font.setPixelSize(80);
    painter.setFont(font);
    for (int y = 200; y < height - 200; y += 400)
        painter.drawText(200, y, QStringLiteral("A large page of many lines, line %1").arg(y / 400));
    painter.end();
    QImageWriter writer(path, "jpeg");
    writer.setProgressiveScanWrite(true);
    QVERIFY2(writer.write(page), qPrintable(writer.errorString()));
}

}  // namespace

class AddressSpaceX11Test : public QObject {
    Q_OBJECT

private slots:
    void report_then_runs_again_data();
    void report_then_runs_again();
};

void AddressSpaceX11Test::report_then_runs_again_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<qint64>("limit_mb");
    QTest::addColumn<QString>("report");
    // The program decodes it under 1.5 GB, and recognises it under 2.3 GB: its
    // engine's working images do not fit between.
    QTest::newRow("100-megapixel JPEG under 1.8 GB") << 10000 << 10000 << qint64(1800)
        << QStringLiteral("Not enough memory for recognising '%1' (10000 x 10000 pixels)");
}

void AddressSpaceX11Test::report_then_runs_again()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(qint64, limit_mb);
    QFETCH(QString, report);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString large_folder = work.filePath(QStringLiteral("large"));
    const QString small_folder = work.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(large_folder) && QDir().mkpath(small_folder));
    const QString large_page = large_folder + QStringLiteral("/page.jpg");
    write_large_page(large_page, width, height);
    save_image(text_image({small_line}), small_folder + QStringLiteral("/page.png"));
    const QString limit = QString::number(limit_mb << 20);

    const QString peak_file = work.filePath(QStringLiteral("peak"));
    QProcessEnvironment environment = environment_for_peak_memory(peak_file);
    environment.insert(QStringLiteral("ADDRESS_SPACE_UNDER_TEST"), limit);
    ProgramDriver program(environment, launcher);
    program.pick_language(english_row);
    program.type_path(large_folder);
    QElapsedTimer clock;
    clock.start();
    program.press_run();
    const bool answered = program.wait_while_busy([&] {
        return program.standard_error().endsWith('\n') || !program.running()
               || program.standard_output().count('\n') > 7;  // the seven diagnostic lines, then a text
    });
    const qint64 answer_ms = clock.elapsed();
    QVERIFY2(answered, qPrintable(one_line(program.standard_output() + program.standard_error())));
    QVERIFY2(program.running(), program.standard_error().constData());

    program.type_path(small_folder);
    program.press_run();
    QVERIFY2(program.wait_for_standard_output(small_line.toUtf8()), program.standard_error().constData());
    const QString shown = program.result_text();
    program.close_window();
    QCOMPARE(program.wait_for_exit(), 0);
    // Of the program and of the process it reads the entries in, over both runs.
    const qint64 peak_kb = recorded_peak_kb(peak_file);

    // The engine's own tool, under the same limit.
    QProcess tool;
    tool.setProcessEnvironment(command_line_tool_environment());
    QElapsedTimer tool_clock;
    tool_clock.start();
    tool.start(QStringLiteral("prlimit"), {QStringLiteral("--as=") + limit, QStringLiteral("/usr/bin/time"),
                                           QStringLiteral("-f"), QStringLiteral("peak %M kB"), QStringLiteral("tesseract"),
                                           large_page, QStringLiteral("-"), QStringLiteral("-l"), QStringLiteral("eng")});
    QVERIFY(wait_for_end(tool));
    const QByteArray tool_error = tool.readAllStandardError();
    qInfo("%s: answer in %lld ms, peak resident %lld MB", QTest::currentDataTag(), answer_ms, peak_kb / 1024);
    qInfo("  stderr: %s", qPrintable(one_line(program.standard_error())));
    qInfo("  the command-line tool: %lld ms, exit %s %d, %s", tool_clock.elapsed(),
          tool.exitStatus() == QProcess::NormalExit ? "status" : "by signal", tool.exitCode(),
          qPrintable(one_line(tool_error.right(200))));

    const QStringList reports = reports_in(program.standard_error());
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.constFirst(), QStringLiteral("Exception in handler print_txtval:\n") + report.arg(large_page) + '\n');
    // The large page gave no line, not even an empty one; the small page its text.
    QCOMPARE(shown, small_line + QLatin1Char('\n'));
}

QTEST_MAIN(AddressSpaceX11Test)
#include "address_space_x11_test.moc"

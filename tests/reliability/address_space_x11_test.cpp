// Under an address-space limit, a page that the engine's own command-line tool
// reads under it is read as the tool reads it: the process that recognises a
// run's entries does not carry the window's address space. A page whose
// recognition needs more than the limit leaves ends its run with a report that
// says so, not with an empty text or a crash. Either way the same window then
// reads a small page. The time to the answer, the peak memory and the
// recognition process's peak sizes are printed, next to the engine's own
// command-line tool under the same limit.
#include "program_driver.h"
#include "reliability_support.h"
#include "test_support.h"
#include "test_time.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

constexpr int english_row = 1;
const QString small_line = QStringLiteral("A small page still reads");
const QString launcher = QStringLiteral(RUN_WITH_ADDRESS_SPACE);

// A page of `width` x `height` with a line of large text every 400 pixels: a
// photo as a progressive JPEG (decoded whole before the first row is ready),
// its paper lit unevenly from one side, or a scan as a 1-bit PNG of 1200 dpi
// (without a resolution, the engine's tool takes it for a page too large to
// read under the limits below).
void write_large_page(const QString& path, int width, int height, bool photo)
{
    QImage page(width, height, photo ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
    page.fill(Qt::white);
    QPainter painter(&page);
    if (photo) {
        QLinearGradient light(0, 0, width, 0);
        light.setColorAt(0, QColor(235, 228, 210));
        light.setColorAt(1, QColor(180, 172, 160));
        painter.fillRect(page.rect(), light);
    }
    QFont font(english_font);
    font.setPixelSize(80);
    painter.setFont(font);
    for (int y = 200; y < height - 200; y += 400)
        painter.drawText(200, y, QStringLiteral("A large page of many lines, line %1").arg(y / 400));
    painter.end();
    if (!photo) {
        QImage scan = page.convertToFormat(QImage::Format_Mono);
        constexpr int dots_per_metre = 1200 * 10000 / 254;
        scan.setDotsPerMeterX(dots_per_metre);
        scan.setDotsPerMeterY(dots_per_metre);
        QVERIFY(scan.save(path, "png"));
        return;
    }
    QImageWriter writer(path, "jpeg");
    writer.setProgressiveScanWrite(true);
    QVERIFY2(writer.write(page), qPrintable(writer.errorString()));
}

// The peak virtual and resident sizes of `pid` in kB (VmPeak, VmHWM), or
// nothing once it has gone.
std::optional<std::pair<qint64, qint64>> peak_sizes_kb(const QString& pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromLatin1(status.readAll());
    const auto field = [&text](const char* name) {
        const QRegularExpression line(QStringLiteral("^%1:\\s*(\\d+) kB$").arg(QLatin1String(name)),
                                      QRegularExpression::MultilineOption);
        return line.match(text).captured(1).toLongLong();
    };
    return std::pair{field("VmPeak"), field("VmHWM")};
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
    QTest::addColumn<bool>("photo");
    QTest::addColumn<qint64>("limit_mb");
    QTest::addColumn<QString>("report");  // empty: read as the tool reads it
    // `prlimit --as=734003200`, under which the tool reads the first two.
    QTest::newRow("24-megapixel photo under 700 MB") << 6000 << 4000 << true << qint64(700) << QString();
    QTest::newRow("10000 x 10000 scan under 700 MB") << 10000 << 10000 << false << qint64(700) << QString();
    QTest::newRow("100-megapixel photo under 1.8 GB") << 10000 << 10000 << true << qint64(1800) << QString();
    // The program decodes it under 0.9 GB and recognises it under 1.8 GB; the
    // tool runs out of memory on it too.
    QTest::newRow("100-megapixel photo under 1.2 GB") << 10000 << 10000 << true << qint64(1200)
        << QStringLiteral("Not enough memory for recognising '%1' (10000 x 10000 pixels)");
}

void AddressSpaceX11Test::report_then_runs_again()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, photo);
    QFETCH(qint64, limit_mb);
    QFETCH(QString, report);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString large_folder = work.filePath(QStringLiteral("large"));
    const QString small_folder = work.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(large_folder) && QDir().mkpath(small_folder));
    const QString large_page = large_folder + (photo ? QStringLiteral("/page.jpg") : QStringLiteral("/page.png"));
    write_large_page(large_page, width, height, photo);
    save_image(text_image({small_line}), small_folder + QStringLiteral("/page.png"));
    const QString limit = QString::number(limit_mb << 20);

    const QString peak_file = work.filePath(QStringLiteral("peak"));
    QProcessEnvironment environment = environment_for_peak_memory(peak_file);
    environment.insert(QStringLiteral("ADDRESS_SPACE_UNDER_TEST"), limit);
    ProgramDriver program(environment, launcher);
    program.pick_language(english_row);
    program.type_path(large_folder);
    const qint64 pid = window_process(program.window());
    qint64 recognition_peak_virtual_kb = 0;
    qint64 recognition_peak_resident_kb = 0;
    QElapsedTimer clock;
    clock.start();
    program.press_run();
    const bool answered = program.wait_while_busy([&] {
        for (const QString& child : child_processes(pid).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (const auto sizes = peak_sizes_kb(child)) {
                recognition_peak_virtual_kb = std::max(recognition_peak_virtual_kb, sizes->first);
                recognition_peak_resident_kb = std::max(recognition_peak_resident_kb, sizes->second);
            }
        return program.standard_error().endsWith('\n') || !program.running()
               || program.standard_output().count('\n') > 7;  // the seven diagnostic lines, then a text
    });
    const qint64 answer_ms = clock.elapsed();
    QVERIFY2(answered, qPrintable(one_line(program.standard_output() + program.standard_error())));
    QVERIFY2(program.running(), program.standard_error().constData());
    const QByteArray large_output = program.standard_output();
    const QByteArray large_error = program.standard_error();
    const qint64 window_virtual_kb = peak_sizes_kb(QString::number(pid)).value_or(std::pair{0, 0}).first;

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
    const QString tool_text = QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    qInfo("%s: answer in %lld ms, peak resident %lld MB", QTest::currentDataTag(), answer_ms, peak_kb / 1024);
    qInfo("  the window's peak virtual size %lld MB; the recognition process's peak virtual size %lld MB, "
          "peak resident %lld MB", window_virtual_kb / 1024, recognition_peak_virtual_kb / 1024,
          recognition_peak_resident_kb / 1024);
    qInfo("  stderr: %s", qPrintable(one_line(large_error)));
    qInfo("  the command-line tool: %lld ms, exit %s %d, %s", tool_clock.elapsed(),
          tool.exitStatus() == QProcess::NormalExit ? "status" : "by signal", tool.exitCode(),
          qPrintable(one_line(tool_error.right(200))));

    if (report.isEmpty()) {
        QCOMPARE(large_error, QByteArray());
        QVERIFY2(tool_text.startsWith(QStringLiteral("A large page")), qPrintable(tool_text));
        // Its text as the eighth line, after the seven of the run.
        QCOMPARE(QString::fromUtf8(large_output).section(QLatin1Char('\n'), 7).trimmed(), tool_text);
        QCOMPARE(shown, tool_text + QLatin1Char('\n') + small_line + QLatin1Char('\n'));
        return;
    }
    const QStringList reports = reports_in(large_error);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.constFirst(), QStringLiteral("Exception in handler print_txtval:\n") + report.arg(large_page) + '\n');
    // The large page gave no line, not even an empty one; the small page its text.
    QCOMPARE(shown, small_line + QLatin1Char('\n'));
}

QTEST_MAIN(AddressSpaceX11Test)
#include "address_space_x11_test.moc"

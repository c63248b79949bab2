// Fifty runs in a row in one window over a folder of twenty pages: what the
// program holds (resident memory, open descriptors) after the fiftieth run is
// within 5 % of what it held after the fifth, once start-up and the first runs
// have settled. Times and figures are printed every five runs.
#include "program_driver.h"
#include "reliability_support.h"
#include "test_support.h"
#include "test_time.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

namespace {

constexpr int english_row = 1;
constexpr int pages = 20;
constexpr int runs = 50;
constexpr int settled_run = 5;
constexpr double tolerance = 0.05;
// Each run writes seven diagnostic lines and one line for each page.
constexpr int lines_per_run = 7 + pages;

bool within_tolerance(double later, double settled)
{
    return std::abs(later - settled) <= tolerance * settled;
}

}  // namespace

class SoakX11Test : public QObject {
    Q_OBJECT

private slots:
    void fifty_runs_hold_what_five_held();
};

void SoakX11Test::fifty_runs_hold_what_five_held()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString folder = work.filePath(QStringLiteral("twenty pages"));
    QVERIFY(QDir().mkpath(folder));
    for (int page = 1; page <= pages; ++page)
        save_image(text_image({QStringLiteral("Page %1 of twenty").arg(page)}, english_font, 32),
                   folder + QStringLiteral("/page-%1.png").arg(page, 2, 10, QLatin1Char('0')));

    ProgramDriver program;
    program.pick_language(english_row);
    program.type_path(folder);
    const qint64 pid = window_process(program.window());

    // Descriptors are counted apart from the eventfds: each of the toolkit's
    // threads holds one, and its pool starts and ends threads as it likes (up to
    // one a core, each ending after 30 s idle), so those follow the pool, not the
    // runs. They are held to the number of threads instead.
    struct Held {
        qint64 resident_kb;
        int descriptors;
        int eventfds;
        int threads;
    };
    const auto held_now = [pid] {
        return Held{resident_kb(pid), open_descriptors(pid), eventfd_descriptors(pid), thread_count(pid)};
    };
    Held settled{};
    Held last{};
    for (int run = 1; run <= runs; ++run) {
        QElapsedTimer clock;
        clock.start();  // from the key press: the time a person waits
        program.press_run();
        const bool done =
            program.wait_while_busy([&] { return program.standard_output().count('\n') >= run * lines_per_run; });
        QVERIFY2(done, qPrintable(QStringLiteral("run %1 did not end: ").arg(run) + one_line(program.standard_error())));
        const qint64 run_ms = clock.elapsed();
        QCOMPARE(program.standard_error(), QByteArray());
        // The run appends its last text just after writing it: measured once it has returned.
        program.wait_until_idle();
        last = held_now();
        if (run == settled_run)
            settled = last;
        if (run == 1 || run % 5 == 0)
            qInfo("run %d: %lld ms, resident %lld kB, %d descriptors open (%d of them eventfds), %d threads", run, run_ms,
                  last.resident_kb, last.descriptors, last.eventfds, last.threads);
        QVERIFY2(last.eventfds <= last.threads, "more eventfds than threads");
    }
    const QString output = QString::fromUtf8(program.standard_output());
    QCOMPARE(output.count(QStringLiteral("of twenty")), runs * pages);
    qInfo("after run %d: resident %lld kB, %d descriptors besides eventfds; after run %d: resident %lld kB (%+.1f %%), "
          "%d descriptors besides eventfds",
          settled_run, settled.resident_kb, settled.descriptors - settled.eventfds, runs, last.resident_kb,
          100.0 * double(last.resident_kb - settled.resident_kb) / double(settled.resident_kb),
          last.descriptors - last.eventfds);
    qInfo("peak resident over all runs: %lld kB", peak_resident_kb(pid));
    QVERIFY2(within_tolerance(double(last.resident_kb), double(settled.resident_kb)),
             "resident memory moved by more than 5 %");
    QVERIFY2(within_tolerance(last.descriptors - last.eventfds, settled.descriptors - settled.eventfds),
             "open descriptors moved by more than 5 %");

    program.close_window();
    QCOMPARE(program.wait_for_exit(), 0);
}

QTEST_MAIN(SoakX11Test)
#include "soak_x11_test.moc"

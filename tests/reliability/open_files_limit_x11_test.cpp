// A run left with few descriptors to open, as a launcher's or a login's limit
// on open files leaves the program: the run reads its page or ends with a
// report that names the limit, never one of a missing OCR tool, and the window
// stays. Once the limit is raised again, the same window reads the page.
//
// The limit is lowered on the running program (prlimit --pid) to its own lowest
// free descriptor and a few more, not set at its start: how many the window
// system and the toolkit's threads hold depends on the machine, and with too
// few the toolkit's own start aborts before any window is made.
#include "program_driver.h"
#include "reliability_support.h"
#include "test_support.h"
#include "test_time.h"

#include <QDir>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int english_row = 1;
const QString page_line = QStringLiteral("Read with few files allowed");

// The lowest descriptor number that `pid` has free: with the limit on open
// files there, it can open nothing.
int lowest_free_descriptor(qint64 pid)
{
    QSet<int> open;
    for (const QString& name : QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::System
                                                                                       | QDir::NoDotAndDotDot))
        open.insert(name.toInt());
    int free = 0;
    while (open.contains(free))
        ++free;
    return free;
}

// Sets the soft limit on open files of `pid`, as `prlimit --pid PID --nofile=N:` does.
bool limit_open_files(qint64 pid, qint64 limit)
{
    QProcess prlimit;
    prlimit.start(QStringLiteral("prlimit"), {QStringLiteral("--pid"), QString::number(pid),
                                              QStringLiteral("--nofile=%1:").arg(limit)});
    return wait_for_end(prlimit) && prlimit.exitStatus() == QProcess::NormalExit && prlimit.exitCode() == 0;
}

}  // namespace

class OpenFilesLimitX11Test : public QObject {
    Q_OBJECT

private slots:
    void reads_or_names_the_limit_data();
    void reads_or_names_the_limit();
};

void OpenFilesLimitX11Test::reads_or_names_the_limit_data()
{
    QTest::addColumn<int>("free");  // descriptors left free under the limit
    QTest::addColumn<bool>("reads");  // the run has what it needs
    // Not even the data folder can be opened to list the languages.
    QTest::newRow("none free") << 0 << false;
    // Enough to list them, not for the file that hands the entries to the
    // recognition process and the pipe that brings the texts back.
    QTest::newRow("one free") << 1 << false;
    QTest::newRow("two free") << 2 << false;
    QTest::newRow("three free") << 3 << true;
    QTest::newRow("six free") << 6 << true;
}

void OpenFilesLimitX11Test::reads_or_names_the_limit()
{
    QFETCH(int, free);
    QFETCH(bool, reads);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString folder = work.filePath(QStringLiteral("page"));
    QVERIFY(QDir().mkpath(folder));
    save_image(text_image({page_line}), folder + QStringLiteral("/page.png"));

    ProgramDriver program;
    const qint64 pid = window_process(program.window());
    program.pick_language(english_row);
    program.type_path(folder);
    program.wait_until_idle();
    const int limit = lowest_free_descriptor(pid) + free;
    QVERIFY(limit_open_files(pid, limit));
    program.press_run();
    program.wait_while_busy([&] {
        return program.standard_error().endsWith('\n') || program.standard_output().contains(page_line.toUtf8());
    });
    program.wait_until_idle();
    const QByteArray first_output = program.standard_output();
    const QByteArray first_error = program.standard_error();
    QVERIFY2(program.running(), first_error.constData());

    QVERIFY(limit_open_files(pid, 1024));
    const qsizetype texts_before = first_output.count(page_line.toUtf8());
    program.press_run();
    const bool read_again =
        program.wait_while_busy([&] { return program.standard_output().count(page_line.toUtf8()) > texts_before; });
    QVERIFY2(read_again, program.standard_error().constData());
    program.close_window();
    QCOMPARE(program.wait_for_exit(), 0);
    qInfo("limit %d: stderr: %s", limit, qPrintable(one_line(first_error)));

    QVERIFY2(!first_output.contains("No OCR tool found"), first_output.constData());
    if (reads) {
        QCOMPARE(first_error, QByteArray());
        QVERIFY2(first_output.contains(page_line.toUtf8()), first_output.constData());
    } else {
        const QStringList reports = reports_in(first_error);
        QCOMPARE(reports.size(), 1);
        QVERIFY2(reports.constFirst().contains(QStringLiteral(": too few open files are allowed: at most %1 at once\n")
                                                   .arg(limit)),
                 first_error.constData());
        QVERIFY2(!first_output.contains(page_line.toUtf8()), first_output.constData());
    }
}

QTEST_MAIN(OpenFilesLimitX11Test)
#include "open_files_limit_x11_test.moc"

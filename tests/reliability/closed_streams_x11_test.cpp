// Started with a standard stream closed, as some launchers start programs: no
// file or socket that the program opens later may take the stream's place. In
// each case a failing run and a good run, then the window closes with status 0.
#include "program_driver.h"
#include "reliability_support.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int english_row = 1;
const QString page_line = QStringLiteral("Read with a stream closed");

}  // namespace

class ClosedStreamsX11Test : public QObject {
    Q_OBJECT

private slots:
    void runs_then_closes_data();
    void runs_then_closes();
};

void ClosedStreamsX11Test::runs_then_closes_data()
{
    QTest::addColumn<QString>("streams");
    QTest::addColumn<bool>("output_open");  // standard output reaches the test
    QTest::addColumn<bool>("error_open");   // standard error reaches the test
    QTest::addColumn<QList<int>>("closed");  // the descriptors started closed
    QTest::newRow("<&-") << QStringLiteral("no-input") << true << true << QList<int>{0};
    QTest::newRow("2>&-") << QStringLiteral("no-error") << true << false << QList<int>{2};
    QTest::newRow(">&- 2>&-") << QStringLiteral("no-output-no-error") << false << false << QList<int>{1, 2};
}

void ClosedStreamsX11Test::runs_then_closes()
{
    QFETCH(QString, streams);
    QFETCH(bool, output_open);
    QFETCH(bool, error_open);
    QFETCH(QList<int>, closed);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString folder = work.filePath(QStringLiteral("page"));
    QVERIFY(QDir().mkpath(folder));
    save_image(text_image({page_line}), folder + QStringLiteral("/page.png"));

    ProgramDriver program(environment_for_streams(streams), streams_launcher);
    // Each closed stream is held by /dev/null, not by whatever the toolkit
    // opened next (an eventfd, the X connection).
    const qint64 pid = window_process(program.window());
    for (const int fd : closed)
        QCOMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd)), QStringLiteral("/dev/null"));
    QElapsedTimer clock;

    // The language box is still empty: the run fails before it writes a line.
    program.type_path(folder);
    clock.start();
    program.press_run();
    if (error_open)
        QVERIFY2(program.wait_while_busy([&] { return reports_in(program.standard_error()).size() == 1; }),
                 program.standard_error().constData());
    // Whatever became of its report, the window still answers the keyboard.
    program.type_path(folder);
    qInfo("%s: failing run answered in %lld ms", qPrintable(streams), clock.elapsed());

    program.pick_language(english_row);
    clock.restart();
    program.press_run();
    // Without standard output the good run stops at its first line, appending nothing.
    const QString shown = program.result_text();
    qInfo("%s: good run answered in %lld ms; result area: %s", qPrintable(streams), clock.elapsed(),
          qPrintable(one_line(shown.toUtf8())));
    QCOMPARE(shown, output_open ? page_line + QLatin1Char('\n') : QString());
    if (output_open)
        QVERIFY(program.standard_output().endsWith((page_line + QLatin1Char('\n')).toUtf8()));

    program.close_window();
    QCOMPARE(program.wait_for_exit(), 0);
    if (error_open)
        QCOMPARE(reports_in(program.standard_error()).size(), 1);
    else
        QCOMPARE(program.standard_error(), QByteArray());
}

QTEST_MAIN(ClosedStreamsX11Test)
#include "closed_streams_x11_test.moc"

// While a run lasts, the event loop is blocked, and the pointer over the window
// must say so: the busy cursor from before the first entry to the end of the
// run, whether the run ends well or fails, and the window's own cursor again
// afterwards. What the X server shows is read with the XFixes extension.
#include "program_driver.h"
#include "test_support.h"
#include "test_time.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <xcb/xfixes.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

constexpr int english_row = 1;
constexpr int pages = 24;
constexpr int poll_ms = 20;

// The cursor image that the X server shows where the pointer is.
QImage shown_cursor()
{
    xcb_connection_t* connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    static const bool versioned = [&] {
        std::free(xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 4, 0), nullptr));
        return true;
    }();
    (void)versioned;
    const std::unique_ptr<xcb_xfixes_get_cursor_image_reply_t, decltype(&std::free)> reply(
        xcb_xfixes_get_cursor_image_reply(connection, xcb_xfixes_get_cursor_image(connection), nullptr), &std::free);
    if (!reply)
        return {};
    const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
    return QImage(reinterpret_cast<const uchar*>(pixels), reply->width, reply->height, QImage::Format_ARGB32).copy();
}

// Moves the pointer and returns once the X server has it there, and so shows
// the cursor of the window under it. The pointer must move: xdotool waits for
// a movement even when it is where it is sent.
bool move_pointer(const QStringList& arguments)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("mousemove"), QStringLiteral("--sync")} + arguments);
    return wait_for_end(xdotool) && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

// Moves the pointer to the bottom right corner of the screen, where no window
// is, and returns the cursor shown there.
QImage bare_screen_cursor()
{
    if (!move_pointer({QStringLiteral("1279"), QStringLiteral("1023")}))
        return {};
    return shown_cursor();
}

// Waits until the shown cursor is one of `wanted` (or, with `among` false, is
// none of them), or `too_late` holds; the milliseconds it took, or -1.
qint64 wait_for_cursor(const QList<QImage>& wanted, bool among,
                       const std::function<bool()>& too_late = [] { return false; })
{
    QElapsedTimer clock;
    clock.start();
    bool shown = false;
    wait_until([&] {
        shown = wanted.contains(shown_cursor()) == among;
        return shown || too_late();
    });
    return shown ? clock.elapsed() : -1;
}

// The frames of `shape` as Qt shows it, over a window of the test's own, once
// its cursor has replaced the bare screen's. The theme's busy cursor is
// animated, a few dozen frames in a loop: sampled until `sampling_ms` go by
// without a frame not seen before, so that a loaded machine, which samples
// more sparsely, samples for longer.
QList<QImage> cursor_frames(Qt::CursorShape shape, int sampling_ms)
{
    const QList<QImage> bare_screen = {bare_screen_cursor()};
    QWindow window;
    window.setGeometry(1000, 800, 200, 150);
    window.setCursor(shape);
    window.show();
    QList<QImage> frames;
    if (!QTest::qWaitForWindowExposed(&window, milliseconds_left()))
        return frames;
    if (bare_screen.constFirst().isNull() || !move_pointer({QStringLiteral("1100"), QStringLiteral("875")})
        || wait_for_cursor(bare_screen, false) < 0)
        return frames;
    QElapsedTimer since_a_new_frame;
    since_a_new_frame.start();
    do {
        const QImage frame = shown_cursor();
        if (!frames.contains(frame)) {
            frames << frame;
            since_a_new_frame.restart();
        }
        QThread::msleep(2);
    } while (since_a_new_frame.elapsed() < sampling_ms && !test_deadline().hasExpired());
    return frames;
}

}  // namespace

class BusyCursorX11Test : public QObject {
    Q_OBJECT

private slots:
    void busy_while_a_run_lasts_data();
    void busy_while_a_run_lasts();
};

void BusyCursorX11Test::busy_while_a_run_lasts_data()
{
    QTest::addColumn<bool>("fails");  // the last entry of the listing is no image
    QTest::newRow("a run that ends well") << false;
    QTest::newRow("a run that fails at its last entry") << true;
}

void BusyCursorX11Test::busy_while_a_run_lasts()
{
    QFETCH(bool, fails);
    // Learnt once: the frames take seconds of sampling to collect.
    static const QList<QImage> busy = cursor_frames(Qt::WaitCursor, 4000);
    // The result area's text cursor, which stands still.
    static const QList<QImage> idle = cursor_frames(Qt::IBeamCursor, 0);
    QVERIFY(!busy.isEmpty());
    QVERIFY(idle.size() == 1 && !busy.contains(idle.constFirst()));

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString folder = work.filePath(QStringLiteral("pages"));
    QVERIFY(QDir().mkpath(folder));
    for (int page = 1; page <= pages; ++page)
        save_image(text_image({QStringLiteral("Page %1 keeps the run busy for a while").arg(page),
                               QStringLiteral("with a second line of words to read")}),
                   folder + QStringLiteral("/page %1.png").arg(page));
    if (fails)
        write_file(folder + QLatin1Char('/') + listed_names(folder).constLast(), "not an image\n");

    ProgramDriver program;
    program.pick_language(english_row);
    program.type_path(folder);
    // The pointer over the result area, which shows its own text cursor.
    QVERIFY(!bare_screen_cursor().isNull());
    QVERIFY(move_pointer({QStringLiteral("--window"), QString::number(program.window()), QStringLiteral("300"),
                          QStringLiteral("400")}));
    // Shown once the program has seen the pointer come.
    QVERIFY2(wait_for_cursor(idle, true) >= 0, "the result area never showed its text cursor");

    // Done once the run has written its last line or its report.
    const auto run_done = [&] {
        return fails ? !program.standard_error().isEmpty() : program.standard_output().count('\n') >= 7 + 2 * pages;
    };
    QElapsedTimer clock;
    clock.start();
    program.press_run();
    const qint64 to_busy = wait_for_cursor(busy, true, run_done);
    QVERIFY2(to_busy >= 0, "the cursor never turned busy while the run lasted");
    // Sampled until the run is done: a sample counts when the run had not
    // written its end yet, so was still going on.
    int samples = 0;
    int busy_samples = 0;
    bool done = false;
    while (!done && !test_deadline().hasExpired()) {
        const bool shown_busy = busy.contains(shown_cursor());
        done = run_done();
        if (!done) {
            ++samples;
            busy_samples += shown_busy ? 1 : 0;
        }
        QThread::msleep(poll_ms);
    }
    const qint64 run_ms = clock.elapsed();
    QVERIFY2(done, "the run did not end");
    const qint64 to_idle = wait_for_cursor(idle, true);
    qInfo("busy cursor: %lld frames; busy %lld ms after the press; %d of %d samples busy during the %lld ms run; "
          "idle again %lld ms after its end",
          busy.size(), to_busy, busy_samples, samples, run_ms, to_idle);
    QCOMPARE(busy_samples, samples);
    QVERIFY2(to_idle >= 0, "the cursor did not come back");

    program.close_window();
    QCOMPARE(program.wait_for_exit(), 0);
}

QTEST_MAIN(BusyCursorX11Test)
#include "busy_cursor_x11_test.moc"

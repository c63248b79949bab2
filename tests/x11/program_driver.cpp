#include "program_driver.h"

#include "test_support.h"
#include "test_time.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

#include <sys/syscall.h>

#ifndef FOLDER_OCR_PROGRAM
#error "FOLDER_OCR_PROGRAM must name the built program"
#endif

namespace {

// A step that cannot be done: thrown inside the driver, and caught at its
// surface (ProgramDriver::step), where it fails the row.
class StepFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const QString& what)
{
    throw StepFailure(what.toStdString());
}

// Waits until `done` holds (which may itself fail the step); `what` it waits
// for names the failure if the test's time runs out first.
void wait_for(const QString& what, const std::function<bool()>& done)
{
    if (!wait_until(done))
        fail(QStringLiteral("the test's time ran out waiting for ") + what);
}

}  // namespace

const QString ProgramDriver::window_title = QStringLiteral("フォルダ内の画像の文字お越し/Transcription of images in a folder");

namespace {

// Runs one of the X tools to its end and returns its standard output.
QByteArray run_tool(const QProcessEnvironment& environment, const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    const QString command = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
    const bool ended = wait_for_end(tool);
    if (tool.error() == QProcess::FailedToStart)
        fail(QStringLiteral("cannot start ") + command + QStringLiteral(": ") + tool.errorString());
    if (!ended)
        fail(command + QStringLiteral(" had not ended when the test's time ran out"));
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        fail(command + QStringLiteral(" failed: ") + QString::fromUtf8(tool.readAllStandardError()));
    return tool.readAllStandardOutput();
}

// The windows that the window manager manages, a line each with its process
// and title. wmctrl asks for each window's properties in turn, and one that
// closes meanwhile (the last program's, which the window manager may list for a
// moment after it has ended) makes it fail with BadWindow: then none is
// listed, and a wait looks again.
QString managed_windows(const QProcessEnvironment& environment)
{
    try {
        return QString::fromUtf8(run_tool(environment, QStringLiteral("wmctrl"), {QStringLiteral("-l"), QStringLiteral("-p")}));
    } catch (const StepFailure& failure) {
        if (!std::strstr(failure.what(), "BadWindow"))
            throw;
        return {};
    }
}

QString hex_id(WId window)
{
    return QStringLiteral("0x%1").arg(window, 0, 16);
}

bool uniform(const QImage& image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

// The thread of process `pid` named `name`; 0 if it has none.
qint64 thread_named(qint64 pid, const QByteArray& name)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& thread : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(thread + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return thread.toLongLong();
    }
    return 0;
}

// The parent of process `pid`, from /proc/PID/stat; 0 if it cannot be told.
qint64 parent_of(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // "PID (NAME) STATE PPID ...", where the name may hold blanks and parentheses.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}

// Whether thread `thread` of process `pid` is blocked in poll, as an event
// loop waiting for events is (a thread that runs, waits for anything else, or
// has ended, is not).
bool polling(qint64 pid, qint64 thread)
{
    static const QList<long> polls = {
#ifdef SYS_poll
        SYS_poll,
#endif
        SYS_ppoll};
    QFile syscall(QStringLiteral("/proc/%1/task/%2/syscall").arg(pid).arg(thread));
    if (!syscall.open(QIODevice::ReadOnly))
        return false;
    // The number of the call, or "running".
    bool blocked = false;
    const long call = syscall.readAll().split(' ').constFirst().trimmed().toLong(&blocked);
    return blocked && polls.contains(call);
}

// The clipboard held by a window of the driver's own, on an X connection of its
// own, for as long as it lives. It is taken at the server's current time, which
// no earlier owner's can postdate: Qt takes it at the time of the last event
// its process saw, which the program's last copy may postdate, and the server
// then ignores the request. Nothing is served from it: it only shows whether
// another client has taken the clipboard since.
class ClipboardHold {
public:
    explicit ClipboardHold(const QString& display)
        : connection_(xcb_connect(display.toLocal8Bit().constData(), nullptr), &xcb_disconnect)
    {
        if (xcb_connection_has_error(connection_.get()))
            fail(QStringLiteral("cannot connect to the X server ") + display);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data;
        window_ = xcb_generate_id(connection_.get());
        xcb_create_window(connection_.get(), XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(connection_.get(), xcb_intern_atom(connection_.get(), 0, 9, "CLIPBOARD"), nullptr),
            &std::free);
        if (!atom)
            fail(QStringLiteral("the X server has no CLIPBOARD atom"));
        clipboard_ = atom->atom;
        xcb_set_selection_owner(connection_.get(), window_, clipboard_, XCB_CURRENT_TIME);
        if (!held())
            fail(QStringLiteral("cannot take the clipboard"));
    }

    bool held() const
    {
        const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
            xcb_get_selection_owner_reply(connection_.get(), xcb_get_selection_owner(connection_.get(), clipboard_),
                                          nullptr),
            &std::free);
        return owner && owner->owner == window_;
    }

private:
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection_;
    xcb_window_t window_ = XCB_NONE;
    xcb_atom_t clipboard_ = XCB_NONE;
};

// `window` as it is on the screen, once its drawing has settled: something is
// drawn and two grabs in a row agree (a blinking text cursor makes them differ
// now and then, so this may take a few tries).
QImage settled_grab(WId window)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        fail(QStringLiteral("the test has no screen to grab from"));
    QImage last;
    wait_for(QStringLiteral("the drawing of window ") + hex_id(window) + QStringLiteral(" to settle"), [&] {
        QImage next = screen->grabWindow(window).toImage();
        const bool settled = !next.isNull() && next == last && !uniform(next);
        last = std::move(next);
        return settled;
    });
    return last;
}

}  // namespace

const QString ProgramDriver::built_program = QStringLiteral(FOLDER_OCR_PROGRAM);

template <typename Result, typename Body>
Result ProgramDriver::step(const char* name, Body&& body, Result if_failed)
{
    if (failed_)
        return if_failed;
    try {
        return body();
    } catch (const StepFailure& failure) {
        failed_ = true;
        // A row that has failed already only winds up: its first failure is the one to read.
        if (!QTest::currentTestFailed())
            fail_current_row(
                QStringLiteral("ProgramDriver::%1: %2").arg(QLatin1String(name), QString::fromUtf8(failure.what())));
        return if_failed;
    }
}

template <typename Body>
void ProgramDriver::step(const char* name, Body&& body)
{
    step<bool>(name, [&] {
        body();
        return true;
    });
}

ProgramDriver::ProgramDriver(const QProcessEnvironment& environment, const QString& launcher)
{
    step("ProgramDriver", [&] {
        if (!runtime_.isValid())
            fail(QStringLiteral("cannot make a runtime folder"));
        if (!environment.contains(QStringLiteral("DISPLAY")))
            fail(QStringLiteral("no DISPLAY to start the program on"));
        tool_environment_ = environment;
        tool_environment_.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        QProcessEnvironment program_environment = environment;
        program_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        process_.setProcessEnvironment(program_environment);
        start(launcher);
    });
}

void ProgramDriver::start(const QString& launcher)
{
    process_.setProgram(launcher);
    process_.start();
    if (!process_.waitForStarted(milliseconds_left()))
        fail(QStringLiteral("cannot start the program: ") + process_.errorString());
    const qint64 pid = process_.processId();
    const auto still_running = [this](const char* waiting_for) {
        if (!running())
            fail(QStringLiteral("the program ended while the driver waited for ") + QLatin1String(waiting_for)
                 + QStringLiteral("; its standard error: ") + QString::fromUtf8(standard_error()));
    };

    // The window manager lists the windows it manages with their process and title.
    static const QRegularExpression managed_window(QStringLiteral("^(0x[0-9a-f]+)\\s+-?\\d+\\s+(\\d+)\\s+\\S+\\s(.*)$"));
    wait_for(QStringLiteral("a window titled \"") + window_title + QLatin1Char('"'), [&] {
        const QStringList lines = managed_windows(tool_environment_).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            const QRegularExpressionMatch match = managed_window.match(line);
            if (match.hasMatch() && match.captured(3) == window_title
                && (match.captured(2).toLongLong() == pid || parent_of(match.captured(2).toLongLong()) == pid)) {
                window_ = match.captured(1).toULongLong(nullptr, 16);
                program_pid_ = match.captured(2).toLongLong();
            }
        }
        still_running("its window");
        return window_ != 0;
    });

    // Mapped and given the keyboard focus by the window manager, as a new window is.
    const QString id = hex_id(window_);
    wait_for(QStringLiteral("the window to be mapped"), [&] {
        still_running("its window to be mapped");
        return QString::fromUtf8(run_tool(tool_environment_, QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}))
            .contains(QStringLiteral("Map State: IsViewable"));
    });
    wait_for(QStringLiteral("the window to become active"), [&] {
        still_running("its window to become active");
        return run_tool(tool_environment_, QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed().toULongLong() == window_;
    });
    // Active is the window manager's word; the keyboard follows only once the
    // program has taken the focus it was offered (Qt answers WM_TAKE_FOCUS
    // itself), and keys typed before that go to the root window.
    wait_for(QStringLiteral("the window to get the keyboard focus"), [&] {
        still_running("its window to get the keyboard focus");
        return run_tool(tool_environment_, QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed().toULongLong() == window_;
    });
    reader_thread_ = thread_named(program_pid_, "QXcbEventQueue");
    if (reader_thread_ == 0)
        fail(QStringLiteral("the program has no thread QXcbEventQueue, which reads its X connection"));
}

ProgramDriver::~ProgramDriver()
{
    if (!running())
        return;
    // A row that goes well leaves the program to end as its window closes; a
    // row or a driver that has failed ends it at once.
    if (!failed_ && !QTest::currentTestFailed()) {
        try {
            close();
        } catch (const StepFailure&) {
            // The window is gone already or the server is: the kill below ends the program.
        }
        if (wait_until([this] { return !running(); }))
            return;
    }
    process_.kill();
    process_.waitForFinished(-1);
}

QSize ProgramDriver::window_size()
{
    return step<QSize>("window_size", [&] {
        const QString info = QString::fromUtf8(run_tool(tool_environment_, QStringLiteral("xwininfo"), {QStringLiteral("-id"), hex_id(window_)}));
        static const QRegularExpression width(QStringLiteral("^\\s*Width:\\s*(\\d+)$"), QRegularExpression::MultilineOption);
        static const QRegularExpression height(QStringLiteral("^\\s*Height:\\s*(\\d+)$"), QRegularExpression::MultilineOption);
        const QRegularExpressionMatch w = width.match(info);
        const QRegularExpressionMatch h = height.match(info);
        if (!w.hasMatch() || !h.hasMatch())
            fail(QStringLiteral("xwininfo gave no size: ") + info);
        return QSize(w.captured(1).toInt(), h.captured(1).toInt());
    });
}

QImage ProgramDriver::screenshot()
{
    return step<QImage>("screenshot", [&] { return settled_grab(window_); });
}

void ProgramDriver::type_path(const QString& text)
{
    step("type_path", [&] {
        move_focus(Focus::PathField);
        replace_text(text);
    });
}

void ProgramDriver::type_language(const QString& label)
{
    step("type_language", [&] {
        move_focus(Focus::LanguageBox);
        replace_text(label);
    });
}

void ProgramDriver::pick_language(int row)
{
    step("pick_language", [&] {
        move_focus(Focus::LanguageBox);
        // F4 opens the list; Home goes to its first row whatever is chosen; Return picks.
        QStringList keys{QStringLiteral("F4"), QStringLiteral("Home")};
        for (int i = 0; i < row; ++i)
            keys << QStringLiteral("Down");
        keys << QStringLiteral("Return");
        key(keys);
        // The open list holds the keyboard until the program has handled Return:
        // keys that reach the X server before that go to the list, and are lost
        // (with the program held while Return, Tab and "abc" were sent, the focus
        // stayed in the language box, which held its label alone). A lost Tab
        // leaves the path typed into the language box and the run never started,
        // which is what a row on a loaded fresh machine showed: nothing written
        // after the press.
        settle();
    });
}

void ProgramDriver::press_run(int presses)
{
    step("press_run", [&] {
        move_focus(Focus::RunButton);
        if (presses == 1) {
            key({QStringLiteral("space")});
            return;
        }
        // Typed fast, the presses would be lost twice over: Qt takes a release
        // followed within 10 ms by a press of the same key for the key held down
        // (autorepeat), which a button does not click on; and a press that comes
        // once the first run has begun is read only after it, when the ended event
        // loop reads nothing more. So the program is held while they are typed at a
        // typist's pace; woken, it reads them all at once, and the first run starts
        // with the others queued behind it.
        const pid_t pid = pid_t(program_pid_);
        if (::kill(pid, SIGSTOP) != 0)
            fail(QStringLiteral("cannot hold the program: ") + QString::fromLocal8Bit(std::strerror(errno)));
        try {
            key(QStringList(presses, QStringLiteral("space")), 100);
        } catch (...) {
            ::kill(pid, SIGCONT);
            throw;
        }
        ::kill(pid, SIGCONT);
    });
}

void ProgramDriver::wait_until_idle()
{
    step("wait_until_idle", [&] { settle(); });
}

bool ProgramDriver::wait_while_busy(const std::function<bool()>& done)
{
    return step<bool>("wait_while_busy", [&] {
        busy_until(done);
        return done();
    });
}

void ProgramDriver::settle()
{
    if (!busy_until([] { return false; }))
        fail(QStringLiteral("the test's time ran out waiting for the program's event loop to wait for events again"));
    if (!running())
        fail(QStringLiteral("the program ended while the driver waited for it to be idle"));
}

bool ProgramDriver::busy_until(const std::function<bool()>& done)
{
    // The X server hands a client what it owes the others before it answers a
    // new connection: once one more tool has connected, every key sent so far
    // is with the program.
    run_tool(tool_environment_, QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
    // Seen idle twice, 50 ms apart: a thread that is being woken may still read
    // as blocked for a moment.
    int idle_in_a_row = 0;
    return wait_until([&] {
        if (done() || !running())
            return true;
        idle_in_a_row = idle() ? idle_in_a_row + 1 : 0;
        return idle_in_a_row == 2;
    });
}

bool ProgramDriver::idle()
{
    // The event loop waits for events with nothing unread when the main thread
    // and the thread that reads the X connection are both blocked in poll (a run
    // never polls). The reader hands what it reads to the main thread and wakes
    // it before it polls again, so the main thread, the reader and the main
    // thread again seen polling leave no event in between.
    return polling(program_pid_, program_pid_) && polling(program_pid_, reader_thread_)
           && polling(program_pid_, program_pid_);
}

QString ProgramDriver::result_text()
{
    return step<QString>("result_text", [&] {
        move_focus(Focus::ResultArea);
        return copy_all();
    });
}

QString ProgramDriver::copy_all()
{
    // The clipboard is taken first, so that whatever it held before cannot pass
    // for the copy; the program takes it over when it copies. Copying an empty
    // selection does nothing in Qt, so an empty widget shows as the clipboard
    // still held once the program has handled the keys: they wait in its queue
    // while a run is still going.
    const ClipboardHold hold(tool_environment_.value(QStringLiteral("DISPLAY")));
    // Ctrl+End then drops the selection, which would otherwise show in screenshots.
    key({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c"), QStringLiteral("ctrl+End")});
    settle();
    if (hold.held())
        return QString();
    return QString::fromUtf8(run_tool(tool_environment_, QStringLiteral("xclip"),
                                      {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                       QStringLiteral("-t"), QStringLiteral("UTF8_STRING")}));
}

void ProgramDriver::replace_text(const QString& text)
{
    // xdotool types a character that no key gives by binding it to a spare key
    // for a moment; when Qt reads the changed keyboard map late, the character is
    // lost. So the text is read back, as a careful typist looks at what they
    // typed, and typed again more slowly when it came out wrong.
    QString typed;
    for (const int delay : {key_delay_ms, 3 * key_delay_ms, 10 * key_delay_ms}) {
        key({QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
        if (text.isEmpty())
            return;
        type(text, delay);
        typed = copy_all();
        if (typed == text)
            return;
    }
    fail(QStringLiteral("typed \"") + text + QStringLiteral("\" but the field holds \"") + typed + QLatin1Char('"'));
}

void ProgramDriver::close_window()
{
    step("close_window", [&] { close(); });
}

void ProgramDriver::close()
{
    // wmctrl asks the window manager, which sends the window its close request.
    run_tool(tool_environment_, QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), hex_id(window_)});
}

QImage ProgramDriver::edit_menu(EditWidget widget)
{
    return step<QImage>("edit_menu", [&] {
        move_focus(widget == EditWidget::PathField ? Focus::PathField : Focus::ResultArea);
        key({QStringLiteral("Menu")});
        // The menu is a window of its own, which Qt names as the program's, as it
        // does every window it makes.
        const QStringList search{QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                 QString::number(program_pid_)};
        const auto open_menu = [&] {
            for (const QByteArray& line : run_tool(tool_environment_, QStringLiteral("xdotool"), search).split('\n'))
                if (const WId window = line.trimmed().toULongLong(); window != 0 && window != window_)
                    return window;
            return WId(0);
        };
        WId menu = 0;
        wait_for(QStringLiteral("the menu key to open a menu"), [&] { return (menu = open_menu()) != 0; });
        QImage image = settled_grab(menu);
        key({QStringLiteral("Escape")});
        wait_for(QStringLiteral("Escape to close the menu"), [&] { return open_menu() == 0; });
        return image;
    });
}

int ProgramDriver::wait_for_exit()
{
    return step<int>("wait_for_exit", [&] {
        wait_until([this] { return !running(); });
        collect_output();
        if (running() || process_.exitStatus() != QProcess::NormalExit)
            return -1;
        return process_.exitCode();
    }, -1);
}

bool ProgramDriver::wait_for_standard_output(const QByteArray& text)
{
    return step<bool>("wait_for_standard_output", [&] {
        busy_until([&] {
            collect_output();
            return output_.contains(text);
        });
        collect_output();
        return output_.contains(text);
    });
}

QByteArray ProgramDriver::standard_output()
{
    collect_output();
    return output_;
}

QByteArray ProgramDriver::standard_error()
{
    collect_output();
    return error_;
}

bool ProgramDriver::running() const
{
    return process_.state() != QProcess::NotRunning;
}

void ProgramDriver::move_focus(Focus target)
{
    // Tab goes forward along the focus order and Shift+Tab back; the result
    // area keeps Tab for itself, but it is last in the order, so nothing is
    // ever reached from it by going forward.
    QStringList keys;
    for (int step = int(focus_); step < int(target); ++step)
        keys << QStringLiteral("Tab");
    for (int step = int(focus_); step > int(target); --step)
        keys << QStringLiteral("shift+Tab");
    if (!keys.isEmpty())
        key(keys);
    focus_ = target;
}

void ProgramDriver::key(const QStringList& keys, int delay_ms)
{
    require_active();
    run_tool(tool_environment_, QStringLiteral("xdotool"),
             QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QString::number(delay_ms)} + keys);
}

void ProgramDriver::type(const QString& text, int delay_ms)
{
    require_active();
    run_tool(tool_environment_, QStringLiteral("xdotool"),
             {QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delay_ms), QStringLiteral("--"), text});
}

void ProgramDriver::require_active() const
{
    // Keys go wherever the keyboard focus is: to another window, they would be lost.
    if (run_tool(tool_environment_, QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed().toULongLong() != window_)
        fail(QStringLiteral("the program's window is not the active window"));
}

void ProgramDriver::collect_output()
{
    QCoreApplication::processEvents();
    output_ += process_.readAllStandardOutput();
    error_ += process_.readAllStandardError();
}

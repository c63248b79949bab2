#include "program_driver.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include <sys/syscall.h>

#ifndef FOLDER_OCR_PROGRAM
#error "FOLDER_OCR_PROGRAM must name the built program"
#endif

namespace {

// How long one step may take before the driver gives up: generous for a loaded
// machine, short enough that a hang fails the test quickly.
constexpr int step_timeout_ms = 10000;
// How often a wait looks again.
constexpr int poll_interval_ms = 50;

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(("ProgramDriver: " + what).toStdString());
}

void wait_a_little()
{
    QCoreApplication::processEvents();
    QThread::msleep(poll_interval_ms);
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
    if (!tool.waitForStarted(step_timeout_ms))
        fail(QStringLiteral("cannot start ") + command + QStringLiteral(": ") + tool.errorString());
    if (!tool.waitForFinished(step_timeout_ms)) {
        tool.kill();
        tool.waitForFinished(step_timeout_ms);
        fail(command + QStringLiteral(" did not finish"));
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        fail(command + QStringLiteral(" failed: ") + QString::fromUtf8(tool.readAllStandardError()));
    return tool.readAllStandardOutput();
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

// `window` as it is on the screen, once its drawing has settled: something is
// drawn and two grabs in a row agree (a blinking text cursor makes them differ
// now and then, so this may take a few tries).
QImage settled_grab(WId window)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        fail(QStringLiteral("the test has no screen to grab from"));
    QImage last = screen->grabWindow(window).toImage();
    QDeadlineTimer deadline(step_timeout_ms);
    for (;;) {
        wait_a_little();
        QImage next = screen->grabWindow(window).toImage();
        if (!next.isNull() && next == last && !uniform(next))
            return next;
        if (deadline.hasExpired())
            fail(QStringLiteral("the drawing of window ") + hex_id(window) + QStringLiteral(" never settled"));
        last = std::move(next);
    }
}

}  // namespace

const QString ProgramDriver::built_program = QStringLiteral(FOLDER_OCR_PROGRAM);

ProgramDriver::ProgramDriver(const QProcessEnvironment& environment, const QString& launcher)
{
    if (!runtime_.isValid())
        fail(QStringLiteral("cannot make a runtime folder"));
    if (!environment.contains(QStringLiteral("DISPLAY")))
        fail(QStringLiteral("no DISPLAY to start the program on"));

    tool_environment_ = environment;
    tool_environment_.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));

    QProcessEnvironment program_environment = environment;
    program_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    process_.setProcessEnvironment(program_environment);
    process_.setProgram(launcher);
    process_.start();
    if (!process_.waitForStarted(step_timeout_ms))
        fail(QStringLiteral("cannot start the program: ") + process_.errorString());
    const qint64 pid = process_.processId();

    // The window manager lists the windows it manages with their process and title.
    static const QRegularExpression managed_window(QStringLiteral("^(0x[0-9a-f]+)\\s+-?\\d+\\s+(\\d+)\\s+\\S+\\s(.*)$"));
    QDeadlineTimer deadline(step_timeout_ms);
    while (window_ == 0) {
        const QStringList lines = QString::fromUtf8(run_tool(tool_environment_, QStringLiteral("wmctrl"), {QStringLiteral("-l"), QStringLiteral("-p")}))
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            const QRegularExpressionMatch match = managed_window.match(line);
            if (match.hasMatch() && match.captured(2).toLongLong() == pid && match.captured(3) == window_title)
                window_ = match.captured(1).toULongLong(nullptr, 16);
        }
        if (window_ != 0)
            break;
        if (!running())
            fail(QStringLiteral("the program ended before its window appeared: ") + QString::fromUtf8(standard_error()));
        if (deadline.hasExpired())
            fail(QStringLiteral("no window titled \"") + window_title + QStringLiteral("\" appeared; the program's standard error: ")
                 + QString::fromUtf8(standard_error()));
        wait_a_little();
    }

    // Mapped and given the keyboard focus by the window manager, as a new window is.
    const QString id = hex_id(window_);
    while (!QString::fromUtf8(run_tool(tool_environment_, QStringLiteral("xwininfo"), {QStringLiteral("-id"), id})).contains(QStringLiteral("Map State: IsViewable"))) {
        if (deadline.hasExpired())
            fail(QStringLiteral("the window was never mapped"));
        wait_a_little();
    }
    while (run_tool(tool_environment_, QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed().toULongLong() != window_) {
        if (deadline.hasExpired())
            fail(QStringLiteral("the window never became active"));
        wait_a_little();
    }
    // Active is the window manager's word; the keyboard follows only once the
    // program has taken the focus it was offered (Qt answers WM_TAKE_FOCUS
    // itself), and keys typed before that go to the root window.
    while (run_tool(tool_environment_, QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed().toULongLong() != window_) {
        if (deadline.hasExpired())
            fail(QStringLiteral("the window never got the keyboard focus"));
        wait_a_little();
    }
}

ProgramDriver::~ProgramDriver()
{
    if (!running())
        return;
    try {
        close_window();
    } catch (const std::exception&) {
        // The window is gone already or the server is: the kill below ends the program.
    }
    if (!process_.waitForFinished(step_timeout_ms)) {
        process_.kill();
        process_.waitForFinished(step_timeout_ms);
    }
}

QSize ProgramDriver::window_size() const
{
    const QString info = QString::fromUtf8(run_tool(tool_environment_, QStringLiteral("xwininfo"), {QStringLiteral("-id"), hex_id(window_)}));
    static const QRegularExpression width(QStringLiteral("^\\s*Width:\\s*(\\d+)$"), QRegularExpression::MultilineOption);
    static const QRegularExpression height(QStringLiteral("^\\s*Height:\\s*(\\d+)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch w = width.match(info);
    const QRegularExpressionMatch h = height.match(info);
    if (!w.hasMatch() || !h.hasMatch())
        fail(QStringLiteral("xwininfo gave no size: ") + info);
    return QSize(w.captured(1).toInt(), h.captured(1).toInt());
}

QImage ProgramDriver::screenshot() const
{
    return settled_grab(window_);
}

void ProgramDriver::type_path(const QString& text)
{
    move_focus(Focus::PathField);
    replace_text(text);
}

void ProgramDriver::type_language(const QString& label)
{
    move_focus(Focus::LanguageBox);
    replace_text(label);
}

void ProgramDriver::pick_language(int row)
{
    move_focus(Focus::LanguageBox);
    // F4 opens the list; Home goes to its first row whatever is chosen; Return picks.
    QStringList keys{QStringLiteral("F4"), QStringLiteral("Home")};
    for (int i = 0; i < row; ++i)
        keys << QStringLiteral("Down");
    keys << QStringLiteral("Return");
    key(keys);
}

void ProgramDriver::press_run(int presses)
{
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
    const pid_t pid = pid_t(process_.processId());
    if (::kill(pid, SIGSTOP) != 0)
        fail(QStringLiteral("cannot hold the program: ") + QString::fromLocal8Bit(std::strerror(errno)));
    try {
        key(QStringList(presses, QStringLiteral("space")), 100);
    } catch (...) {
        ::kill(pid, SIGCONT);
        throw;
    }
    ::kill(pid, SIGCONT);
}

void ProgramDriver::wait_until_idle()
{
    // A run never polls: its main thread blocked in poll is the event loop waiting.
    static const QList<long> polls = {
#ifdef SYS_poll
        SYS_poll,
#endif
        SYS_ppoll};
    QFile syscall(QStringLiteral("/proc/%1/syscall").arg(process_.processId()));
    QDeadlineTimer deadline(step_timeout_ms);
    for (;;) {
        if (!syscall.open(QIODevice::ReadOnly))
            fail(QStringLiteral("cannot read ") + syscall.fileName() + QStringLiteral(": ") + syscall.errorString());
        const long number = syscall.readAll().split(' ').constFirst().trimmed().toLong();
        syscall.close();
        if (polls.contains(number))
            return;
        if (!running())
            fail(QStringLiteral("the program ended while the driver waited for it to be idle"));
        if (deadline.hasExpired())
            fail(QStringLiteral("the program's event loop never came back to waiting"));
        wait_a_little();
    }
}

QString ProgramDriver::result_text()
{
    move_focus(Focus::ResultArea);
    return copy_all();
}

QString ProgramDriver::copy_all()
{
    // The clipboard is taken first, so that whatever it held before cannot pass
    // for the copy; the program takes it over when it has copied.
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("ProgramDriver: nothing copied"));
    QDeadlineTimer deadline(step_timeout_ms);
    while (!clipboard->ownsClipboard()) {
        if (deadline.hasExpired())
            fail(QStringLiteral("the test process cannot take the clipboard"));
        wait_a_little();
    }
    // Ctrl+End then drops the selection, which would otherwise show in screenshots.
    key({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c"), QStringLiteral("ctrl+End")});
    // Copying an empty selection does nothing in Qt, so an empty widget shows as
    // the clipboard staying ours until the wait ends. The keys wait in the
    // program's queue while a run is still going, hence the whole step's time.
    deadline.setRemainingTime(step_timeout_ms);
    while (clipboard->ownsClipboard()) {
        if (deadline.hasExpired())
            return QString();
        wait_a_little();
    }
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
    // wmctrl asks the window manager, which sends the window its close request.
    run_tool(tool_environment_, QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), hex_id(window_)});
}

QImage ProgramDriver::edit_menu(EditWidget widget)
{
    move_focus(widget == EditWidget::PathField ? Focus::PathField : Focus::ResultArea);
    key({QStringLiteral("Menu")});
    // The menu is a window of its own, which Qt names as the program's, as it
    // does every window it makes.
    const QStringList search{QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                             QString::number(process_.processId())};
    const auto open_menu = [&] {
        for (const QByteArray& line : run_tool(tool_environment_, QStringLiteral("xdotool"), search).split('\n'))
            if (const WId window = line.trimmed().toULongLong(); window != 0 && window != window_)
                return window;
        return WId(0);
    };
    WId menu = 0;
    QDeadlineTimer deadline(step_timeout_ms);
    while ((menu = open_menu()) == 0) {
        if (deadline.hasExpired())
            fail(QStringLiteral("the menu key opened no menu"));
        wait_a_little();
    }
    QImage image = settled_grab(menu);
    key({QStringLiteral("Escape")});
    deadline.setRemainingTime(step_timeout_ms);
    while (open_menu() != 0) {
        if (deadline.hasExpired())
            fail(QStringLiteral("Escape did not close the menu"));
        wait_a_little();
    }
    return image;
}

int ProgramDriver::wait_for_exit(int milliseconds)
{
    if (running())
        process_.waitForFinished(milliseconds);
    collect_output();
    if (running() || process_.exitStatus() != QProcess::NormalExit)
        return -1;
    return process_.exitCode();
}

bool ProgramDriver::wait_for_standard_output(const QByteArray& text, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    for (;;) {
        collect_output();
        if (output_.contains(text))
            return true;
        if (!running() || deadline.hasExpired())
            return false;
        process_.waitForReadyRead(std::min<qint64>(deadline.remainingTime(), poll_interval_ms));
    }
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

#pragma once

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWindow>

#include <functional>

// Drives the built folder-ocr in a real X server the way a person would: keys
// typed on the keyboard, the window closed through the window manager, the
// result read back through the clipboard. The program's own widgets are never
// touched, so what a test sees is what a user gets.
//
// Needs DISPLAY to name a server with a window manager (scripts/with-x-server.sh
// starts both), xdotool, wmctrl, xwininfo and xclip, and a QGuiApplication on the
// xcb platform in the test process, on the same display (for screenshots).
// tests/x11/CMakeLists.txt's add_x11_test sets all of that up.
//
// Every wait polls for something observable, for as long as it takes within
// the test's time (test_time.h). When a step cannot be done (the program ends
// before its window appears, a tool fails, the test's time runs out), the step
// fails the current row with what went wrong (fail_current_row) and returns
// nothing to find; the driver is then failed, its later steps do nothing and
// its waits give up at once, so that the row winds up quickly and the test's
// other rows still run.
//
// The keyboard focus is followed by the driver itself: it starts in the path
// field, and the driver moves it with Tab and Shift+Tab along the window's focus
// order (language box, path field, Run button, result area). A test that gives
// the window input of its own besides the driver's breaks that bookkeeping.
// Typing and reading the result go through the clipboard, which they overwrite.
class ProgramDriver {
public:
    // The window's exact title, by which the driver finds it.
    static const QString window_title;

    // The built folder-ocr.
    static const QString built_program;

    // Starts the program with `environment` (DISPLAY must be in it) and waits
    // until its window is mapped, has its title and has the keyboard focus.
    // XDG_RUNTIME_DIR is replaced by a private folder, as a desktop session gives.
    // `launcher` may be a script that sets the program up and execs it (exec
    // keeps the process id by which the window is found), or a tool that runs
    // the program as its child and waits for it (GNU time, to measure it):
    // then the window is the child's.
    explicit ProgramDriver(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                           const QString& launcher = built_program);
    // Closes the window if the program still runs; kills it if that does not end it.
    ~ProgramDriver();
    ProgramDriver(const ProgramDriver&) = delete;
    ProgramDriver& operator=(const ProgramDriver&) = delete;

    WId window() const { return window_; }
    // The size of the window's client area as the X server has it.
    QSize window_size();
    // The window as it is on the screen, once its drawing has settled.
    QImage screenshot();

    // Replaces the text of the path field with `text`, typed (any Unicode text;
    // read back through the clipboard and typed again if a character was lost).
    void type_path(const QString& text);
    // Replaces the text of the language box with `label`, typed the same way.
    void type_language(const QString& label);
    // Opens the language box's list and picks `row` (0 = first) with the keyboard.
    void pick_language(int row);
    // Tab to the Run button and the space bar, `presses` times. More than one
    // press all wait in the program's queue before it handles the first, as a
    // quick double press leaves them behind a run. Returns at once: the run goes
    // on in the program.
    void press_run(int presses = 1);
    // Waits until the program's event loop waits for events again, with every
    // key sent to it so far handled: a run has returned and what it left queued
    // is done.
    void wait_until_idle();
    // Waits until `done` holds while the program is busy; whether it holds once
    // the program is idle as above (a run, which blocks the event loop, is then
    // over), has ended, or the wait gives up. So a run's answer is waited for
    // as long as the run lasts, and no longer.
    bool wait_while_busy(const std::function<bool()>& done);
    // Everything in the result area: selected with Ctrl+A and copied with Ctrl+C;
    // the text cursor is left at the end, and the view with it. The keys are
    // served once a run in progress has returned, so the text is the run's whole
    // result. An empty area copies nothing: it shows as the clipboard left as it
    // was once the program has handled the keys.
    QString result_text();
    // Asks the window manager to close the window, as its close button does.
    void close_window();

    // The widgets that open an edit menu of their own.
    enum class EditWidget { PathField, ResultArea };
    // Opens the edit menu of `widget` with the keyboard's menu key, as a person
    // without a mouse does, grabs it once it is drawn and closes it with Escape.
    QImage edit_menu(EditWidget widget);

    // The exit status once the program has ended normally; -1 if it crashed,
    // or still runs when the wait gives up (test_time.h).
    int wait_for_exit();
    // Waits until standard output holds `text`, with wait_while_busy: false if
    // the run ends, or the program, without writing it.
    bool wait_for_standard_output(const QByteArray& text);
    // All the program has written so far.
    QByteArray standard_output();
    QByteArray standard_error();
    bool running() const;

private:
    // xdotool's pause between keys.
    static constexpr int key_delay_ms = 30;

    // The widgets that take the keyboard focus, in the window's focus order.
    enum class Focus { LanguageBox, PathField, RunButton, ResultArea };

    // Runs `body`, the public step `name`: a step that cannot be done fails the
    // row and the driver (see above), and gives `if_failed`.
    template <typename Result, typename Body>
    Result step(const char* name, Body&& body, Result if_failed = Result());
    template <typename Body>
    void step(const char* name, Body&& body);
    void start(const QString& launcher);
    // wait_until_idle, inside a step.
    void settle();
    // wait_while_busy's wait, inside a step: false only if the test's time runs out.
    bool busy_until(const std::function<bool()>& done);
    bool idle();
    void close();
    void move_focus(Focus target);
    QString copy_all();
    void replace_text(const QString& text);
    void key(const QStringList& keys, int delay_ms = key_delay_ms);
    void type(const QString& text, int delay_ms);
    void require_active() const;
    void collect_output();

    bool failed_ = false;
    QTemporaryDir runtime_;
    QProcessEnvironment tool_environment_;  // for xdotool and friends: the program's display, a UTF-8 locale
    QProcess process_;
    QByteArray output_;
    QByteArray error_;
    WId window_ = 0;
    qint64 program_pid_ = 0;    // the program's process: the launcher's, or its child's
    qint64 reader_thread_ = 0;  // the thread that reads the program's X connection
    Focus focus_ = Focus::PathField;
};

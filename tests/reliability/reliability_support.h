#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QWindow>

// What the reliability tests measure of a running program and wait for, and
// how they start it with standard streams of their choosing.

// A launcher for ProgramDriver that starts the built program with its standard
// streams as `streams` says (see run-with-streams.sh: "full", "gone-after-7",
// "no-error" ...), and the environment that tells it so.
extern const QString streams_launcher;
QProcessEnvironment environment_for_streams(const QString& streams,
                                            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());

// A launcher for ProgramDriver that has the built program's peak memory, and
// that of the processes it reads entries in, written into `peak_file` when it
// ends (see run-with-peak-memory.sh), the environment that tells it so, and the
// peak it wrote, in kB (-1, and the row failed, if there is none).
extern const QString peak_memory_launcher;
QProcessEnvironment environment_for_peak_memory(const QString& peak_file,
                                                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());
qint64 recorded_peak_kb(const QString& peak_file);

// Where they cannot tell (the window or the process has gone), the process of
// a window, its memory and its open descriptors fail the current row
// (fail_current_row) and give -1.

// The process that owns `window` (the window manager's _NET_WM_PID), asked of xdotool.
qint64 window_process(WId window);

// From /proc/PID/status: peak resident memory (VmHWM) and resident memory now (VmRSS), in kB.
qint64 peak_resident_kb(qint64 pid);
qint64 resident_kb(qint64 pid);
// How many file descriptors the process has open, and how many of them are
// eventfds (each of the toolkit's threads holds one for its event loop's wake-ups).
int open_descriptors(qint64 pid);
int eventfd_descriptors(qint64 pid);
// How many threads the process has.
int thread_count(qint64 pid);
// The process ids of its children, as the kernel lists them ("" for none).
QString child_processes(qint64 pid);

// The engine's command-line tool on one image, `tesseract IMAGE stdout -l
// LANGUAGE` on one thread, measured by /usr/bin/time: its text (trailing white
// space aside), its wall time and its peak resident memory, to print beside
// the program's. Throws when the tool fails.
struct ToolRun {
    QString text;
    qint64 milliseconds = 0;
    qint64 peak_kb = 0;
};
ToolRun timed_tool_run(const QString& image, const QString& language);

// The handler reports on standard error that `text` holds, one per "Exception in
// handler" heading, each with its description (the rest of its lines).
QStringList reports_in(const QByteArray& standard_error);

// `text` on one line, with control characters written as \n, \xNN, for the log.
QString one_line(const QByteArray& text);

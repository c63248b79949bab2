/*
 * Measures a running process or a single tool run for the reliability tests, and turns captured
 * error output into pieces that can be checked. Figures on a live process come from its entries
 * under /proc, found by the pid that the window lookup yields. Several lookups that fail mark the
 * current test row and return a value no real measurement has, so a caller has to expect -1 or "?"
 * as well. The environment builders only prepare variables for the launcher scripts, and the peak
 * reader takes up the file such a run leaves.
 */
#include "reliability_support.h"

#include "program_driver.h"
#include "test_support.h"
#include "test_time.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <unistd.h>

#include <cstring>
#include <stdexcept>

const QString streams_launcher = QStringLiteral(RUN_WITH_STREAMS);

// The environment comes by value, so the caller's own copy keeps its variables; an entry already
// under one of these names is replaced in the result.
QProcessEnvironment environment_for_streams(const QString& streams, QProcessEnvironment environment)
{
    environment.insert(QStringLiteral("PROGRAM_UNDER_TEST"), ProgramDriver::built_program);
    environment.insert(QStringLiteral("STREAMS_UNDER_TEST"), streams);
    return environment;
}

const QString peak_memory_launcher = QStringLiteral(RUN_WITH_PEAK_MEMORY);

QProcessEnvironment environment_for_peak_memory(const QString& peak_file, QProcessEnvironment environment)
{
    environment.insert(QStringLiteral("PROGRAM_UNDER_TEST"), ProgramDriver::built_program);
    environment.insert(QStringLiteral("PEAK_MEMORY_FILE"), peak_file);
    return environment;
}

qint64 recorded_peak_kb(const QString& peak_file)
{
    QFile file(peak_file);
    // GNU time puts a line of its own before the figure when the program fails.
    bool number = false;
    // An empty file still splits into one empty piece, so constLast() has an element to return;
    // its conversion fails and leaves `number` false, as a file that cannot be opened does.
    const qint64 kb = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().split('\n').constLast().toLongLong(&number) : 0;
    if (!number || kb <= 0) {
        fail_current_row(QStringLiteral("no peak memory recorded in ") + peak_file);
        return -1;
    }
    return kb;
}

qint64 window_process(WId window)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), QString::number(window)});
    bool number = false;
    const qint64 pid = wait_for_end(xdotool) ? xdotool.readAllStandardOutput().trimmed().toLongLong(&number) : 0;
    if (!number || pid <= 0) {
        fail_current_row(QStringLiteral("xdotool cannot tell the process of the window: ")
                         + QString::fromLocal8Bit(xdotool.readAllStandardError()));
        return -1;
    }
    return pid;
}

// VmHWM is the kernel's high-water mark, so it still shows a spike that VmRSS no longer does.
qint64 peak_resident_kb(qint64 pid)
{
    return status_field_kb(pid, "VmHWM");
}

qint64 resident_kb(qint64 pid)
{
    return status_field_kb(pid, "VmRSS");
}

// Throws when the tool fails, instead of marking the row. The time covers process start and exit,
// not just recognition.
ToolRun timed_tool_run(const QString& image, const QString& language)
{
    QProcess tool;
    tool.setProcessEnvironment(command_line_tool_environment());
    QElapsedTimer clock;
    clock.start();
    tool.start(QStringLiteral("/usr/bin/time"), {QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("tesseract"), image,
                                                 QStringLiteral("stdout"), QStringLiteral("-l"), language});
    if (!wait_for_end(tool) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        throw std::runtime_error("tesseract failed on " + image.toStdString() + ": "
                                 + tool.readAllStandardError().right(300).toStdString());
    ToolRun run;
    run.milliseconds = clock.elapsed();
    run.text = QString::fromUtf8(tool.readAllStandardOutput());
    while (!run.text.isEmpty() && run.text.back().isSpace())
        run.text.chop(1);
    // time's line comes last, after whatever the tool wrote there itself.
    const QList<QByteArray> error_lines = tool.readAllStandardError().trimmed().split('\n');
    run.peak_kb = error_lines.constLast().toLongLong();
    return run;
}

int open_descriptors(qint64 pid)
{
    // Descriptors of pipes and sockets are links to no existing path, and QDir lists such links
    // only with the System filter.
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
    if (!descriptors.exists()) {
        fail_current_row(QStringLiteral("cannot list the descriptors of process %1").arg(pid));
        return -1;
    }
    return int(descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

int eventfd_descriptors(qint64 pid)
{
    const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
    int count = 0;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const QByteArray link = QFile::encodeName(folder + QLatin1Char('/') + name);
        // readlink() writes no terminator: the zeroed buffer and the byte held back supply it. A
        // descriptor closed since the listing gives -1 and is not counted.
        if (::readlink(link.constData(), target, sizeof target - 1) > 0 && std::strcmp(target, "anon_inode:[eventfd]") == 0)
            ++count;
    }
    return count;
}

int thread_count(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    return int(tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

QString child_processes(qint64 pid)
{
    // The kernel lists children per thread, so these are the ones the main thread started. An
    // empty result means none, unlike "?".
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!children.open(QIODevice::ReadOnly)) {
        fail_current_row(QStringLiteral("cannot list the children of process %1").arg(pid));
        return QStringLiteral("?");
    }
    return QString::fromLatin1(children.readAll()).trimmed();
}

QStringList reports_in(const QByteArray& standard_error)
{
    const QString text = QString::fromUtf8(standard_error);
    const QString heading = QStringLiteral("Exception in handler ");
    QStringList reports;
    qsizetype at = text.indexOf(heading);
    while (at >= 0) {
        // Searching from at + 1 skips the heading just found. With headings at 0 and 50, the
        // reports are mid(0, 50) and mid(50, -1), the latter running to the end; text before the
        // first heading is dropped.
        const qsizetype next = text.indexOf(heading, at + 1);
        reports << text.mid(at, next < 0 ? -1 : next - at);
        at = next;
    }
    return reports;
}

QString one_line(const QByteArray& text)
{
    // Bytes above 0x7F stay as they are, so that UTF-8 text reads as itself.
    QByteArray escaped;
    for (const char byte : text) {
        // Where char is signed, bytes above 0x7F are negative and would pass the `< 0x20` test
        // without this cast. A tab becomes \x09.
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '\n')
            escaped += "\\n";
        else if (code < 0x20 || code == 0x7F)
            escaped += QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0')).toLatin1();
        else
            escaped += byte;
    }
    return QString::fromUtf8(escaped);
}

#include "app/system/child_process.h"
#include "app/system/pipe_messages.h"

#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

// A child process that runs a function of the program, how its end is told,
// and the messages it sends back: what a run stands on to survive its engine.

namespace {

void write_error(const std::string& text)
{
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    static_cast<void>(written);
}

}  // namespace

class ChildProcessTest : public QObject {
    Q_OBJECT

private slots:
    void its_end_is_told_in_words_data();
    void its_end_is_told_in_words();
    void its_last_error_line_is_kept_data();
    void its_last_error_line_is_kept();
    void its_standard_output_goes_nowhere();
    void one_still_at_work_is_ended_and_reaped();
    void messages_come_through_whole_or_not_at_all();
    void a_kill_is_told_from_outside_unless_the_kernel_counted_one_for_memory();
};

void ChildProcessTest::its_end_is_told_in_words_data()
{
    QTest::addColumn<int>("signal");  // 0: the body returns 3
    QTest::addColumn<QString>("words");
    QTest::newRow("abort") << SIGABRT << "it aborted";
    QTest::newRow("segmentation fault") << SIGSEGV << "it crashed with a segmentation fault";
    QTest::newRow("bus error") << SIGBUS << "it crashed with a bus error";
    QTest::newRow("killed") << SIGKILL << "it was killed from outside (SIGKILL)";
    QTest::newRow("terminated") << SIGTERM << "it was told to terminate";
    QTest::newRow("hang-up") << SIGHUP << QStringLiteral("it was ended by signal %1 (%2)").arg(SIGHUP).arg(strsignal(SIGHUP));
    QTest::newRow("status 3") << 0 << "it ended with status 3";
}

void ChildProcessTest::its_end_is_told_in_words()
{
    QFETCH(int, signal);
    QFETCH(QString, words);
    // The test framework's own handlers of fatal signals, which print a stack
    // trace, are the parent's: the child dies plainly, and says nothing.
    ChildProcess child([signal] {
        if (signal != 0)
            raise(signal);
        return 3;
    });
    QCOMPARE(QString::fromStdString(process_end_words(child.wait())), words);
    QCOMPARE(QString::fromStdString(child.last_error_line()), QString());
}

void ChildProcessTest::its_last_error_line_is_kept_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("line");
    QTest::newRow("nothing") << QByteArray() << QString();
    QTest::newRow("two lines") << QByteArray("Warning: something\nassert failed: line 912\n")
                               << "assert failed: line 912";
    QTest::newRow("no line end") << QByteArray("first\nlast") << "last";
    QTest::newRow("blank lines after") << QByteArray("said\n\n\n") << "said";
    QTest::newRow("control characters") << QByteArray("bell \a tab\t") << "bell \\x07 tab\\x09";
    QTest::newRow("a long line, its last 300 bytes") << QByteArray(1000, 'x') + "end\n"
                                                      << QString(QString(297, QLatin1Char('x')) + QStringLiteral("end"));
}

void ChildProcessTest::its_last_error_line_is_kept()
{
    QFETCH(QByteArray, written);
    QFETCH(QString, line);
    const std::string text = written.toStdString();
    ChildProcess child([&text] {
        write_error(text);
        abort();
        return 0;
    });
    QCOMPARE(QString::fromStdString(process_end_words(child.wait())), QStringLiteral("it aborted"));
    QCOMPARE(QString::fromStdString(child.last_error_line()), line);
}

void ChildProcessTest::its_standard_output_goes_nowhere()
{
    // Into a pipe of the test's, as the program's standard output may be.
    Pipe output = make_pipe();
    const int saved = dup(STDOUT_FILENO);
    dup2(output.write_end.get(), STDOUT_FILENO);
    ChildProcess child([] {
        const char text[] = "not for the parent's standard output\n";
        return ::write(STDOUT_FILENO, text, sizeof text - 1) == sizeof text - 1 ? 0 : 1;
    });
    const int status = child.wait();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    output.write_end = FileDescriptor();
    QCOMPARE(status, 0);
    char byte = 0;
    QCOMPARE(::read(output.read_end.get(), &byte, 1), ssize_t(0));
}

void ChildProcessTest::one_still_at_work_is_ended_and_reaped()
{
    {
        const ChildProcess child([] {
            for (;;)
                pause();
            return 0;
        });
        QCOMPARE(waitpid(-1, nullptr, WNOHANG), 0);  // running
    }
    // Ended and waited for: no child left, not even a zombie.
    QCOMPARE(waitpid(-1, nullptr, WNOHANG), -1);
    QCOMPARE(errno, ECHILD);
}

void ChildProcessTest::messages_come_through_whole_or_not_at_all()
{
    Pipe pipe = make_pipe();
    const int to_parent = pipe.write_end.get();
    const std::string text("lines\nand a zero \0 byte", 23);
    ChildProcess child([&] {
        send_message(to_parent, 1, text);
        send_message(to_parent, 2, "");
        // The start of a message, and then the end.
        const char cut[] = {3, 100, 0};
        return ::write(to_parent, cut, sizeof cut) == sizeof cut ? 0 : 1;
    });
    pipe.write_end = FileDescriptor();
    const std::optional<PipeMessage> first = receive_message(pipe.read_end.get());
    QVERIFY(first);
    QCOMPARE(first->kind, 1);
    QCOMPARE(first->bytes, text);
    const std::optional<PipeMessage> second = receive_message(pipe.read_end.get());
    QVERIFY(second);
    QCOMPARE(second->kind, 2);
    QCOMPARE(second->bytes, std::string());
    QVERIFY(!receive_message(pipe.read_end.get()));
    QCOMPARE(child.wait(), 0);
}

void ChildProcessTest::a_kill_is_told_from_outside_unless_the_kernel_counted_one_for_memory()
{
    // Killed by this process, as a user's `kill -9` kills it: the kernel's
    // out-of-memory killer ended no process meanwhile.
    Pipe pipe = make_pipe();
    const int to_parent = pipe.write_end.get();
    ChildProcess child([to_parent] {
        const pid_t self = getpid();
        if (::write(to_parent, &self, sizeof self) != sizeof self)
            return 1;
        for (;;)
            pause();
        return 0;
    });
    pipe.write_end = FileDescriptor();
    pid_t pid = 0;
    QCOMPARE(::read(pipe.read_end.get(), &pid, sizeof pid), ssize_t(sizeof pid));
    QCOMPARE(kill(pid, SIGKILL), 0);
    const int status = child.wait();
    QVERIFY(!child.killed_for_lack_of_memory());
    QCOMPARE(QString::fromStdString(process_end_words(status, child.killed_for_lack_of_memory())),
             QStringLiteral("it was killed from outside (SIGKILL)"));
    // Where the kernel counted a kill of its own meanwhile.
    QCOMPARE(QString::fromStdString(process_end_words(status, true)),
             QStringLiteral("the system ran out of memory, and its out-of-memory killer ended it"));
}

QTEST_MAIN(ChildProcessTest)
#include "child_process_test.moc"

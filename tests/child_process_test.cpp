#include "app/system/child_process.h"
#include "app/system/pipe_messages.h"
#include "app/system/write_all.h"

#include <QTest>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

// A child process that runs a function of the program, how its end is told,
// and the messages it sends back: what a run stands on to survive its engine.

namespace {

void write_error(const std::string& text)
{
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    static_cast<void>(written);
}

volatile sig_atomic_t handled_signals = 0;

void count_signal(int)
{
    handled_signals = handled_signals + 1;
}

// A handler of `signal` in this process for as long as it lives (none for 0
// or SIGKILL, which take none), one that lets a blocking call fail with EINTR
// (no SA_RESTART), as a handler that a library installs may. It counts the
// signals it handles in handled_signals.
class SignalHandled {
public:
    explicit SignalHandled(int signal) : signal_(signal)
    {
        struct sigaction action {};
        action.sa_handler = count_signal;
        sigaction(signal, &action, &saved_);
    }
    ~SignalHandled() { sigaction(signal_, &saved_, nullptr); }
    SignalHandled(const SignalHandled&) = delete;
    SignalHandled& operator=(const SignalHandled&) = delete;

private:
    int signal_;
    struct sigaction saved_ {};
};

// Run in a child: interrupts its parent's main thread (whose id is the
// process's) with SIGUSR1 every 10 ms for half a second, so that a call of
// the parent's that blocks meanwhile on the child is interrupted, whenever it
// began. Aimed at the thread: a signal to the process may go to another one.
void interrupt_parent()
{
    const pid_t parent = getppid();
    for (int signal = 0; signal < 50; ++signal) {
        syscall(SYS_tgkill, parent, parent, SIGUSR1);
        usleep(10000);
    }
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
    void a_signal_does_not_end_the_wait();
    void messages_come_through_whole_or_not_at_all_data();
    void messages_come_through_whole_or_not_at_all();
    void a_signal_does_not_end_the_reading_of_a_message();
    void a_message_to_a_reader_gone_is_not_sent();
    void a_signal_does_not_end_a_write_into_a_full_pipe();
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
    // Past the first 32 signals, where a handler of the parent's is reset as well.
    QTest::newRow("real-time signal") << int(SIGRTMIN)
                                      << QStringLiteral("it was ended by signal %1 (%2)").arg(SIGRTMIN).arg(strsignal(SIGRTMIN));
    QTest::newRow("status 3") << 0 << "it ended with status 3";
}

void ChildProcessTest::its_end_is_told_in_words()
{
    QFETCH(int, signal);
    QFETCH(QString, words);
    // The test framework's own handlers of fatal signals, which print a stack
    // trace, are the parent's, and so is this one: the child dies plainly,
    // and says nothing.
    const SignalHandled handled(signal);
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
    QTest::newRow("a line end of CR LF") << QByteArray("assert failed\r\n") << "assert failed";
    QTest::newRow("control characters") << QByteArray("bell \a tab\t") << "bell \\x07 tab\\x09";
    QTest::newRow("a long line, its last 300 bytes") << QByteArray(1000, 'x') + "end\n"
                                                      << QString(QString(297, QLatin1Char('x')) + QStringLiteral("end"));
    QTest::newRow("a long line without a line end, its last 300 bytes")
        << QByteArray(1000, 'x') + "end" << QString(QString(297, QLatin1Char('x')) + QStringLiteral("end"));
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

void ChildProcessTest::a_signal_does_not_end_the_wait()
{
    const SignalHandled handled(SIGUSR1);
    handled_signals = 0;
    ChildProcess child([] {
        interrupt_parent();
        return 3;
    });
    QCOMPARE(QString::fromStdString(process_end_words(child.wait())), QStringLiteral("it ended with status 3"));
    QVERIFY(handled_signals > 0);
    // Waited for, not left a zombie.
    QCOMPARE(waitpid(-1, nullptr, WNOHANG), -1);
    QCOMPARE(errno, ECHILD);
}

void ChildProcessTest::messages_come_through_whole_or_not_at_all_data()
{
    // What the child writes after two whole messages before it ends.
    QTest::addColumn<QByteArray>("cut");
    QTest::newRow("the start of a header") << QByteArray("\x03\x64\x00", 3);
    // A child killed as it wrote a page's text: what came of it must not
    // show as the text, padded with zero bytes.
    Pipe pipe = make_pipe();
    send_message(pipe.write_end.get(), 3, std::string(100, 'b'));
    pipe.write_end = FileDescriptor();
    QByteArray whole(200, '\0');
    whole.resize(::read(pipe.read_end.get(), whole.data(), std::size_t(whole.size())));
    QTest::newRow("a header and 10 bytes of 100") << whole.chopped(90);
}

void ChildProcessTest::messages_come_through_whole_or_not_at_all()
{
    QFETCH(QByteArray, cut);
    Pipe pipe = make_pipe();
    const int to_parent = pipe.write_end.get();
    const std::string text("lines\nand a zero \0 byte", 23);
    ChildProcess child([&] {
        send_message(to_parent, 1, text);
        send_message(to_parent, 2, "");
        return ::write(to_parent, cut.constData(), std::size_t(cut.size())) == cut.size() ? 0 : 1;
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

void ChildProcessTest::a_signal_does_not_end_the_reading_of_a_message()
{
    const SignalHandled handled(SIGUSR1);
    handled_signals = 0;
    Pipe pipe = make_pipe();
    const int to_parent = pipe.write_end.get();
    ChildProcess child([to_parent] {
        interrupt_parent();
        return send_message(to_parent, 1, "after a while") ? 0 : 1;
    });
    pipe.write_end = FileDescriptor();
    std::optional<PipeMessage> message;
    try {
        message = receive_message(pipe.read_end.get());
    } catch (const std::runtime_error& failure) {
        QFAIL(failure.what());
    }
    QVERIFY(message);
    QCOMPARE(message->bytes, std::string("after a while"));
    QVERIFY(handled_signals > 0);
    QCOMPARE(child.wait(), 0);
}

void ChildProcessTest::a_message_to_a_reader_gone_is_not_sent()
{
    // A message larger than the pipe holds, whose reader leaves once the
    // header has come.
    Pipe pipe = make_pipe();
    const int to_parent = pipe.write_end.get();
    const int parents_end = pipe.read_end.get();
    ChildProcess child([to_parent, parents_end] {
        ::close(parents_end);  // the parent's alone to leave
        // As the recognition process has it: a write to a pipe without a reader fails.
        std::signal(SIGPIPE, SIG_IGN);
        return send_message(to_parent, 1, std::string(1 << 20, 'm')) ? 1 : 0;
    });
    pipe.write_end = FileDescriptor();
    char first = 0;
    QCOMPARE(::read(pipe.read_end.get(), &first, 1), ssize_t(1));
    pipe.read_end = FileDescriptor();
    QCOMPARE(QString::fromStdString(process_end_words(child.wait())), QStringLiteral("it ended with status 0"));
}

void ChildProcessTest::a_signal_does_not_end_a_write_into_a_full_pipe()
{
    const SignalHandled handled(SIGUSR1);
    handled_signals = 0;
    Pipe pipe = make_pipe();
    // Filled up to the last byte, so that the write waits for room before it writes any.
    QVERIFY(fcntl(pipe.write_end.get(), F_SETFL, O_NONBLOCK) == 0);
    const std::string block(4096, 'f');
    qint64 filled = 0;
    for (const std::size_t chunk : {block.size(), std::size_t(1)})
        for (ssize_t written; (written = ::write(pipe.write_end.get(), block.data(), chunk)) > 0;)
            filled += written;
    QCOMPARE(errno, EAGAIN);
    QVERIFY(fcntl(pipe.write_end.get(), F_SETFL, 0) == 0);
    const int from_parent = pipe.read_end.get();
    const int parents_end = pipe.write_end.get();
    const std::size_t size = 256 * 1024;
    ChildProcess child([from_parent, parents_end, filled, size] {
        ::close(parents_end);  // so that the pipe ends when the parent closes it
        interrupt_parent();
        std::string taken(64 * 1024, '\0');
        qint64 total = 0;
        for (ssize_t got; (got = ::read(from_parent, taken.data(), taken.size())) > 0;)
            total += got;
        return total == filled + qint64(size) ? 0 : 1;
    });
    pipe.read_end = FileDescriptor();
    const std::string bytes(size, 'w');
    QCOMPARE(write_all(pipe.write_end.get(), bytes.data(), bytes.size()), ssize_t(size));
    pipe.write_end = FileDescriptor();
    QVERIFY(handled_signals > 0);
    QCOMPARE(QString::fromStdString(process_end_words(child.wait())), QStringLiteral("it ended with status 0"));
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

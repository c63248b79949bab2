#include "test_time.h"

#include <QTest>

#include <algorithm>
#include <climits>

namespace {

// Taken as the program starts, just after ctest has started its clock.
const QDeadlineTimer deadline = [] {
    bool set = false;
    const qint64 seconds = qEnvironmentVariableIntValue("FOLDER_OCR_TEST_TIMEOUT", &set);
    return set && seconds > 0 ? QDeadlineTimer(seconds * 900) : QDeadlineTimer(QDeadlineTimer::Forever);
}();

}  // namespace

QDeadlineTimer test_deadline()
{
    return deadline;
}

int milliseconds_left()
{
    if (deadline.isForever())
        return INT_MAX;
    return int(std::clamp<qint64>(deadline.remainingTime(), 0, INT_MAX));
}

bool wait_until(const std::function<bool()>& done)
{
    while (!done()) {
        if (deadline.hasExpired() || (QTest::runningTest() && QTest::currentTestFailed()))
            return false;
        QTest::qWait(50);
    }
    return true;
}

bool wait_for_end(QProcess& process)
{
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(milliseconds_left())
        && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
        return false;
    }
    return process.error() != QProcess::FailedToStart;
}

qint64 scaled_milliseconds(qint64 milliseconds)
{
    bool set = false;
    const int scale = qEnvironmentVariableIntValue("FOLDER_OCR_TEST_TIMEOUT_SCALE", &set);
    return set && scale > 0 ? milliseconds * scale : milliseconds;
}

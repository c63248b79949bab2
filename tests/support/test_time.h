#pragma once

#include <QDeadlineTimer>
#include <QProcess>

#include <functional>

// How long a test waits. A wait is for the thing itself, with no bound of its
// own: what bounds a test is ctest, which ends it after the TIMEOUT that
// tests/CMakeLists.txt gives it (scaled in a sanitizer build) and passes on in
// FOLDER_OCR_TEST_TIMEOUT, in seconds. A wait for something that never comes
// gives up only near that end, so that its row fails saying what it waited for
// instead of the whole test being killed in the middle of a row. Run by hand,
// outside ctest, a wait lasts as long as it takes.

// When waits give up: nine tenths of the way to ctest's end, counted from the
// start of this program, which leaves the rest for reporting and for winding up
// the rows left (their waits give up at once); never, outside ctest.
QDeadlineTimer test_deadline();

// The milliseconds left until then, for Qt's calls that take an int
// (QProcess::waitForFinished, QTest::qWaitForWindowActive); INT_MAX outside ctest.
int milliseconds_left();

// Serves the test's own events and asks `done` again every 50 ms until it
// holds. False if the test's time is up first, or if the current row has
// failed meanwhile: a helper that records a failure lets its row go on to its
// end, and nothing it waits for then is worth the time.
bool wait_until(const std::function<bool()>& done);

// Waits for `process` to end, within the test's time; one that still runs then
// is killed. True if it was started and ended of itself.
bool wait_for_end(QProcess& process);

// `milliseconds` times the factor on the tests' time limits
// (FOLDER_OCR_TEST_TIMEOUT_SCALE: 10 in a sanitizer build), for the few bounds
// that are themselves the behaviour under test.
qint64 scaled_milliseconds(qint64 milliseconds);

// The program's own run, in a process of its own so that the benchmark's
// wall time, CPU time and peak memory of it are the run's and nothing else's:
// the run called with a label and a folder, as the Run button calls it,
// appending each text to the result area of a real window shown on Qt's
// offscreen platform.
//
// Usage: bench_program LABEL FOLDER
// Writes the run's standard output as the program does; on standard error, one
// line "run WALL CPU" with the seconds that the run alone took (its CPU with
// that of the child process it reads the entries in), so that the start of Qt
// and of the window can be told apart from it, and one line "window CPU" with
// the CPU seconds of that start.
#include "app/application.h"
#include "app/engine/recognition_process.h"
#include "app/transcription_run.h"
#include "own_cpu_time.h"

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <exception>

int main(int argc, char* argv[])
{
    // Its run's recognition process, as the program's.
    if (const std::optional<int> status = recognition_process_main())
        return *status;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s LABEL FOLDER\n", argv[0]);
        return 2;
    }
    int toolkit_argc = 1;
    QApplication toolkit(toolkit_argc, argv);
    // The window only for its result area, laid out and shown as a user has it.
    QWidget window;
    Application app(&window);
    window.show();
    QApplication::processEvents();

    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_seconds_with_children();
    try {
        transcribe_folder(QString::fromUtf8(argv[1]), QString::fromLocal8Bit(argv[2]),
                          {[&](const QString& text) { append_to_result_area(app.tx, text); }, [](int) {}});
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "the run failed: %s\n", failure.what());
        return 1;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpu_seconds_with_children() - cpu_start;
    // What the user sees next: the window redraws with the texts.
    QApplication::processEvents();
    std::fprintf(stderr, "run %.6f %.6f\n", wall, cpu);
    // What starting Qt and the window took before the run, so that the
    // process's CPU as the kernel counts it, children included, can be had
    // without it.
    std::fprintf(stderr, "window %.6f\n", cpu_start);
    return 0;
}

// The floor: what recognising a list of images costs with the engine alone.
// One engine, initialised once, each image read, recognised and its text
// written; no listing, no checks, no window. The program's run can only be
// slower than this, by what its own work adds.
//
// Usage: bench_floor [--omp MODE] LANG IMAGE...
// On standard error, one line "run WALL CPU": the seconds from the engine's
// start to the last text, without the start of the process.
// MODE says how the engine's OpenMP threads are held back:
//   levels0      omp_set_max_active_levels(0) before the engine starts (as the program does; default)
//   none         nothing: the engine's own thread counts
//   num_threads  omp_set_num_threads(1)
//   env          setenv("OMP_NUM_THREADS", "1") from inside the process

#include "own_cpu_time.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <omp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char* argv[])
{
    int first = 1;
    std::string mode = "levels0";
    if (argc > 2 && std::strcmp(argv[1], "--omp") == 0) {
        mode = argv[2];
        first = 3;
    }
    if (argc - first < 1) {
        std::fprintf(stderr, "usage: %s [--omp levels0|none|num_threads|env] LANG IMAGE...\n", argv[0]);
        return 2;
    }
    if (mode == "levels0")
        omp_set_max_active_levels(0);
    else if (mode == "num_threads")
        omp_set_num_threads(1);
    else if (mode == "env")
        setenv("OMP_NUM_THREADS", "1", 1);
    else if (mode != "none") {
        std::fprintf(stderr, "unknown --omp mode '%s'\n", mode.c_str());
        return 2;
    }
    setMsgSeverity(L_SEVERITY_NONE);

    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = own_cpu_seconds();
    tesseract::TessBaseAPI engine;
    engine.SetVariable("debug_file", "/dev/null");
    if (engine.Init(nullptr, argv[first]) != 0) {
        std::fprintf(stderr, "cannot initialise the engine for '%s'\n", argv[first]);
        return 1;
    }
    engine.SetPageSegMode(tesseract::PSM_AUTO);
    for (int i = first + 1; i < argc; ++i) {
        Pix* pix = pixRead(argv[i]);
        if (pix == nullptr) {
            std::fprintf(stderr, "cannot read '%s'\n", argv[i]);
            return 1;
        }
        engine.SetImage(pix);
        char* text = engine.GetUTF8Text();
        engine.Clear();
        pixDestroy(&pix);
        if (text == nullptr) {
            std::fprintf(stderr, "cannot recognise '%s'\n", argv[i]);
            return 1;
        }
        std::fputs(text, stdout);
        std::fputc('\n', stdout);
        delete[] text;
    }
    // The program's run ends its engine too.
    engine.End();
    if (std::fflush(stdout) != 0)
        return 1;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "run %.6f %.6f\n", wall, own_cpu_seconds() - cpu_start);
    return 0;
}

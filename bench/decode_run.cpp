// Decoding alone, in a process of its own: each file opened and decoded as
// the program's run does it (ImageFile), or with --pixread read by Leptonica's
// pixRead as the engine's command-line tool reads an image; nothing is
// recognised.
//
// Usage: bench_decode [--pixread] FILE...
// On standard error, one line "run WALL CPU": the seconds that the decoding took.
#include "app/image/image_file.h"
#include "own_cpu_time.h"

#include <leptonica/allheaders.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char* argv[])
{
    const bool pixread = argc > 1 && std::strcmp(argv[1], "--pixread") == 0;
    const int first = pixread ? 2 : 1;
    if (argc <= first) {
        std::fprintf(stderr, "usage: %s [--pixread] FILE...\n", argv[0]);
        return 2;
    }
    setMsgSeverity(L_SEVERITY_NONE);
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = own_cpu_seconds();
    try {
        for (int i = first; i < argc; ++i) {
            if (pixread) {
                Pix* page = pixRead(argv[i]);
                if (!page)
                    throw std::runtime_error(std::string("cannot read ") + argv[i]);
                pixDestroy(&page);
            } else {
                ImageFile::open(argv[i]).for_each_page([](Pix*) {});
            }
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "run %.6f %.6f\n", wall, own_cpu_seconds() - cpu_start);
    return 0;
}

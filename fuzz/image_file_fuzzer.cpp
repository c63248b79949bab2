// libFuzzer entry: the bytes of one folder entry, opened and decoded as the run
// does it. A broken promise or any exception but a std::runtime_error aborts,
// which libFuzzer reports as a crash and keeps as an input to replay.
#include "image_file_check.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        open_and_decode(data, size);
    } catch (const std::exception& fault) {
        std::fprintf(stderr, "image code fault: %s\n", fault.what());
        std::abort();
    }
    return 0;
}

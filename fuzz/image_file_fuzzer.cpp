// libFuzzer entry: the bytes of one folder entry, opened and decoded as the run
// does it. A broken promise or any exception but a std::runtime_error aborts,
// which libFuzzer reports as a crash and keeps as an input to replay.
#include "image_file_check.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace {

std::uint32_t big_endian(const std::uint8_t* bytes)
{
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

// libpng refuses a chunk whose checksum is wrong before decoding anything, and
// the decoders are not instrumented, so coverage alone never leads the fuzzer
// past the checksums: most mutations of a PNG get theirs mended.
void mend_png_checksums(std::uint8_t* data, std::size_t size)
{
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < sizeof signature || std::memcmp(data, signature, sizeof signature) != 0)
        return;
    std::size_t at = sizeof signature;
    while (size - at >= 12) {
        const std::uint32_t length = big_endian(data + at);
        if (length > size - at - 12)
            return;
        const uLong crc = crc32(0, data + at + 4, uInt(length + 4));
        std::uint8_t* field = data + at + 8 + length;
        for (int i = 0; i < 4; ++i)
            field[i] = std::uint8_t(crc >> (24 - 8 * i));
        at += 12 + std::size_t(length);
    }
}

// libFuzzer stops at a single allocation of more than 512 MB and at 1 GB
// resident (make fuzz): the program's budget lets a page and its decoder hold
// 2 GB, so fuzzing holds pages to a budget that fits beside the sanitizers' own.
constexpr DecodingBudget fuzzing_budget{std::int64_t(256) << 20};

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int seed)
{
    size = LLVMFuzzerMutate(data, size, max_size);
    if (seed % 8 != 0)  // the rest keep their broken checksums, which must be refused too
        mend_png_checksums(data, size);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        open_and_decode(data, size, fuzzing_budget);
    } catch (const std::exception& fault) {
        std::fprintf(stderr, "image code fault: %s\n", fault.what());
        std::abort();
    }
    return 0;
}

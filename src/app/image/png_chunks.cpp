#include "app/image/png_chunks.h"

#include <zlib.h>

#include <cstring>

namespace {

constexpr std::size_t signature = 8;
constexpr std::size_t framing = 12;  // length, type and checksum around a chunk's data

std::uint32_t big_endian(const std::uint8_t* bytes)
{
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

}  // namespace

// libpng allocates a chunk at the length it declares before reading it, so a
// few bytes can ask for 2 GB; and a text chunk that is read stays with the
// decoded image, which the engine encodes again, comment and all, for every
// line it reads. Text says nothing of the pixels: it goes before decoding.
std::optional<std::size_t> drop_png_text(std::uint8_t* data, std::size_t size)
{
    std::size_t read = signature;
    std::size_t kept = signature;
    for (;;) {
        if (size - read < framing)
            return std::nullopt;
        const std::uint32_t length = big_endian(data + read);
        if (length > size - read - framing)
            return std::nullopt;
        const std::size_t chunk = framing + length;
        const std::uint8_t* type = data + read + 4;
        const bool text = std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0
                          || std::memcmp(type, "iTXt", 4) == 0;
        const bool end = std::memcmp(type, "IEND", 4) == 0;
        if (!text) {
            if (kept != read)
                std::memmove(data + kept, data + read, chunk);
            kept += chunk;
        }
        read += chunk;
        if (end)
            return kept;
    }
}

std::span<const std::uint8_t> png_exif(const std::uint8_t* data, std::size_t size)
{
    for (std::size_t at = signature; size >= at && size - at >= framing;) {
        const std::uint32_t length = big_endian(data + at);
        if (length > size - at - framing)
            return {};
        const std::uint8_t* type = data + at + 4;
        // libpng drops an ancillary chunk whose checksum is wrong.
        if (std::memcmp(type, "eXIf", 4) == 0)
            return crc32(0, type, length + 4) == big_endian(data + at + 8 + length) ? std::span(data + at + 8, length)
                                                                                   : std::span<const std::uint8_t>();
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0)
            return {};
        at += framing + length;
    }
    return {};
}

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
std::optional<PngWithoutText> PngWithoutText::of(const std::uint8_t* data, std::size_t size)
{
    PngWithoutText png;
    std::size_t read = signature;
    bool after_text = false;
    png.runs_.push_back({0, signature});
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
        if (text) {
            after_text = true;
        } else if (after_text) {
            png.runs_.push_back({read, chunk});
            after_text = false;
        } else {
            png.runs_.back().size += chunk;
        }
        read += chunk;
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
    }
    std::size_t kept = 0;
    for (std::size_t run = 0; run < png.runs_.size(); ++run) {
        kept += png.runs_[run].size;
        if (png.runs_[run].size > png.runs_[png.longest_].size)
            png.longest_ = run;
    }
    std::size_t before = 0;
    for (std::size_t run = 0; run < png.longest_; ++run)
        before += png.runs_[run].size;
    png.begin_ = png.runs_[png.longest_].offset - before;
    png.end_ = png.begin_ + kept;
    return png;
}

std::span<const std::uint8_t> PngWithoutText::join(std::uint8_t* data) const
{
    // Runs before the longest move up to it, nearest first; runs after it move
    // down to it, in order: none is written over before it has moved.
    std::size_t to = runs_[longest_].offset;
    for (std::size_t run = longest_; run-- > 0;) {
        to -= runs_[run].size;
        std::memmove(data + to, data + runs_[run].offset, runs_[run].size);
    }
    to = runs_[longest_].offset + runs_[longest_].size;
    for (std::size_t run = longest_ + 1; run < runs_.size(); ++run) {
        std::memmove(data + to, data + runs_[run].offset, runs_[run].size);
        to += runs_[run].size;
    }
    return {data + begin_, end_ - begin_};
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

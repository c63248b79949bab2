#include "app/image/image_probes.h"

#include <tiffio.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

namespace {

// libtiff reading the file through its descriptor, so that the page
// directories can be walked without Leptonica's silence about a chain that
// breaks off, and without the file in memory.
struct FileStream {
    int fd;
    toff_t size;
    toff_t position;
};

// Reads up to `wanted` bytes at `offset`; the count read (short at the end of
// the file, or when it shrank meanwhile).
std::size_t read_at(int fd, std::uint64_t offset, void* buffer, std::size_t wanted)
{
    std::size_t filled = 0;
    while (filled < wanted) {
        const ssize_t count = ::pread(fd, static_cast<char*>(buffer) + filled, wanted - filled, off_t(offset + filled));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        filled += std::size_t(count);
    }
    return filled;
}

tmsize_t read_file(thandle_t handle, void* buffer, tmsize_t wanted)
{
    auto* stream = static_cast<FileStream*>(handle);
    const toff_t available = stream->position < stream->size ? stream->size - stream->position : 0;
    const toff_t count = std::min<toff_t>(available, toff_t(std::max<tmsize_t>(wanted, 0)));
    const std::size_t read = read_at(stream->fd, stream->position, buffer, std::size_t(count));
    stream->position += read;
    return tmsize_t(read);
}

tmsize_t write_nothing(thandle_t, void*, tmsize_t)
{
    return 0;
}

toff_t seek_file(thandle_t handle, toff_t offset, int whence)
{
    auto* stream = static_cast<FileStream*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = stream->position;
    else if (whence == SEEK_END)
        base = stream->size;
    if (offset > stream->size || base > stream->size - offset)
        return toff_t(-1);
    stream->position = base + offset;
    return stream->position;
}

int close_nothing(thandle_t)
{
    return 0;
}

toff_t file_size(thandle_t handle)
{
    return static_cast<FileStream*>(handle)->size;
}

int map_nothing(thandle_t, void**, toff_t*)
{
    return 0;
}

void unmap_nothing(thandle_t, void*, toff_t) {}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

std::uint32_t big_endian(const std::uint8_t* bytes)
{
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

// The compressions that Leptonica 1.82 refuses although libtiff may decode
// them, and those this libtiff lacks, by the name a user would look for.
std::string unsupported_compression(std::uint16_t compression)
{
    if (compression == COMPRESSION_OJPEG)
        return "old-style JPEG";
    if (compression == COMPRESSION_WEBP)
        return "WebP";
    if (TIFFIsCODECConfigured(compression))
        return {};
    const TIFFCodec* codec = TIFFFindCODEC(compression);
    return codec ? std::string(codec->name) : "number " + std::to_string(compression);
}

// Why Leptonica's TIFF reader (pixReadFromTiffStream) would refuse the
// current page, or nothing; and what reading it holds.
std::string tiff_refusal(TIFF* tiff, std::int64_t* held_bytes)
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bits = 1;
    std::uint16_t samples = 1;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t sample_format = SAMPLEFORMAT_UINT;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &sample_format);
    // Colour is read through an RGBA raster of 4 bytes a pixel beside the page.
    *held_bytes = page_bytes(width, height, decoded_depth(bits, samples))
                  + (samples >= 3 ? page_bytes(width, height, 32) : 0);
    const std::string compression_name = unsupported_compression(compression);
    if (!compression_name.empty())
        return "unsupported compression (" + compression_name + ")";
    if (TIFFIsTiled(tiff))
        return "unsupported layout (tiles)";
    if (sample_format != SAMPLEFORMAT_UINT)
        return "unsupported samples (not unsigned integers)";
    if ((bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) || samples < 1 || samples > 4
        || (samples == 2 && bits != 8))
        return "unsupported samples (" + std::to_string(samples) + " of " + std::to_string(bits) + " bits a pixel)";
    return {};
}

// A number of `length` bytes at `at` in the file's byte order, or nothing
// past the end of the file.
std::optional<std::uint64_t> number_at(int fd, std::uint64_t size, std::uint64_t at, std::size_t length,
                                       bool little_endian)
{
    std::uint8_t bytes[8] = {};
    if (at > size || size - at < length || read_at(fd, at, bytes, length) != length)
        return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t byte = 0; byte < length; ++byte)
        value |= std::uint64_t(bytes[little_endian ? byte : length - 1 - byte]) << (8 * byte);
    return value;
}

// Where the directory at `directory` links to, or nothing when the directory
// runs past the end of the file.
std::optional<std::uint64_t> next_directory(int fd, std::uint64_t size, std::uint64_t directory, bool big_tiff,
                                            bool little_endian)
{
    const std::size_t count_bytes = big_tiff ? 8 : 2;
    const std::uint64_t entry_bytes = big_tiff ? 20 : 12;
    const std::size_t link_bytes = big_tiff ? 8 : 4;
    const std::optional<std::uint64_t> entries = number_at(fd, size, directory, count_bytes, little_endian);
    if (!entries || *entries > size / entry_bytes)
        return std::nullopt;
    return number_at(fd, size, directory + count_bytes + *entries * entry_bytes, link_bytes, little_endian);
}

}  // namespace

std::string size_refusal(std::int64_t width, std::int64_t height, const DecodingBudget& budget)
{
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (width > max_image_side || height > max_image_side)
        return "the image is " + size + ", more than the " + std::to_string(max_image_side)
               + " pixels on a side that the engine can take";
    if (width * height > budget.page_pixels)
        return "the image is " + size + ", more than the limit of " + std::to_string(budget.page_pixels) + " pixels";
    return {};
}

std::int64_t page_bytes(std::int64_t width, std::int64_t height, int depth)
{
    // A header's sides go up to 32 bits each, and their product at 32 bits a
    // pixel past what 64 bits hold; such a page is refused by its sides anyway.
    constexpr std::int64_t beyond_any_budget = std::int64_t(1) << 60;
    if (width > max_image_side || height > max_image_side)
        return beyond_any_budget;
    return height * ((width * depth + 31) / 32) * 4;
}

int decoded_depth(int bits, int samples)
{
    if (samples >= 2 || bits > 16)
        return 32;
    for (const int depth : {1, 2, 4, 8})
        if (bits <= depth)
            return depth;
    return 16;
}

std::optional<std::vector<TiffPage>> tiff_pages(int fd, std::uint64_t size)
{
    FileStream stream{fd, toff_t(size), 0};
    const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpen("image", "rm", &stream, read_file, write_nothing,
                                                                seek_file, close_nothing, file_size, map_nothing,
                                                                unmap_nothing));
    if (!tiff)
        return std::nullopt;
    const bool big_tiff = TIFFIsBigTIFF(tiff.get());
    const bool little_endian = !TIFFIsBigEndian(tiff.get());
    const std::uint64_t header_bytes = big_tiff ? 16 : 8;
    std::vector<TiffPage> pages;
    std::set<std::uint64_t> seen;
    const auto note_page = [&] {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
        std::int64_t held = 0;
        std::string unsupported = tiff_refusal(tiff.get(), &held);
        pages.push_back({{width, height}, TIFFCurrentDirOffset(tiff.get()), held, std::move(unsupported)});
        seen.insert(TIFFCurrentDirOffset(tiff.get()));
    };
    note_page();
    // The links are read here rather than asked of libtiff, which forgets,
    // once a directory fails to read, that one was announced, and tells a
    // loop, a cut file and a link to nowhere apart only on standard error.
    for (;;) {
        const std::optional<std::uint64_t> next = next_directory(fd, size, pages.back().directory, big_tiff,
                                                                 little_endian);
        if (!next)
            return std::nullopt;  // cut short
        if (*next == 0)
            return pages;
        if (seen.count(*next) != 0)
            return std::nullopt;  // a loop: Leptonica would repeat its pages for ever
        if (*next < header_bytes || *next >= size)
            return pages;  // a link to nowhere ends the chain
        if (!next_directory(fd, size, *next, big_tiff, little_endian))
            return std::nullopt;  // the next directory is cut short by the end of the file
        if (!TIFFReadDirectory(tiff.get()))
            return pages;  // as libtiff reads it, the chain ends there
        note_page();
    }
}

// Leptonica reads a GIF's header by decoding all of it, and giflib allocates
// every frame at the size the frame itself declares (up to 65535 x 65535 bytes)
// before it looks at the data: a few bytes can ask for gigabytes. Hence this
// walk over the block structure, before anything is decoded.
GifFrames gif_frames(const std::uint8_t* data, std::size_t size)
{
    GifFrames frames;
    std::size_t at = 13;  // signature and logical screen descriptor
    const auto colour_table = [](std::uint8_t flags) {
        return flags & 0x80 ? std::size_t(3) << ((flags & 7) + 1) : 0;
    };
    const auto skip_sub_blocks = [&] {
        while (at < size && data[at] != 0)
            at += std::size_t(data[at]) + 1;
        ++at;
    };
    if (size < at)
        return frames;
    const int global_colours = data[10] & 0x80 ? 2 << (data[10] & 7) : 0;
    at += colour_table(data[10]);
    while (at < size) {
        const std::uint8_t introducer = data[at++];
        if (introducer == 0x2C) {  // image descriptor
            if (size - at < 9)
                break;
            const PageSize frame{data[at + 4] | data[at + 5] << 8, data[at + 6] | data[at + 7] << 8};
            const std::uint8_t flags = data[at + 8];
            if (frames.count++ == 0) {
                frames.first = frame;
                // Leptonica's page takes the fewest bits that its colours need.
                const int colours = flags & 0x80 ? 2 << (flags & 7) : global_colours;
                const int depth = colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
                frames.held_bytes += page_bytes(frame.width, frame.height, depth);
            }
            frames.held_bytes += frame.width * frame.height;
            at += 9 + colour_table(flags) + 1;  // and the LZW code size
            skip_sub_blocks();
        } else if (introducer == 0x21) {  // extension: its label, then sub-blocks
            ++at;
            skip_sub_blocks();
        } else {
            break;  // the trailer, or something giflib stops at too
        }
    }
    return frames;
}

// libpng allocates a chunk at the length it declares before reading it, so a
// few bytes can ask for 2 GB; and a text chunk that is read stays with the
// decoded image, which the engine encodes again, comment and all, for every
// line it reads. Text says nothing of the pixels: it goes before decoding.
std::optional<std::size_t> drop_png_text(std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t signature = 8;
    constexpr std::size_t framing = 12;  // length, type and checksum around a chunk's data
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

#include "app/image/tiff_pages.h"

#include "app/image/pix_ptr.h"
#include "app/system/read_at.h"

#include <leptonica/allheaders.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

namespace {

// libtiff reading the file through its descriptor, so that the page
// directories can be walked without Leptonica's silence about a chain that
// breaks off, and without the file in memory.
struct FileStream {
    int fd;
    toff_t size;
    toff_t position;
};

tmsize_t read_file(thandle_t handle, void* buffer, tmsize_t wanted)
{
    auto* stream = static_cast<FileStream*>(handle);
    const toff_t available = stream->position < stream->size ? stream->size - stream->position : 0;
    const toff_t count = std::min<toff_t>(available, toff_t(std::max<tmsize_t>(wanted, 0)));
    const ssize_t read = read_at(stream->fd, stream->position, buffer, std::size_t(count));
    if (read < 0)
        return -1;
    stream->position += toff_t(read);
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

bool has_palette_with_alpha(TIFF* tiff)
{
    std::uint16_t photometric = 0;
    std::uint16_t samples = 1;
    std::uint16_t bits = 1;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    return TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) && photometric == PHOTOMETRIC_PALETTE
           && samples == 2 && bits == 8 && planar == PLANARCONFIG_CONTIG;
}

// A page of palette and alpha, in colour with its alpha, as Leptonica reads
// grey and alpha: its rows one by one, the palette's 16-bit colours taken by
// their high bytes.
Pix* palette_page_with_alpha(TIFF* tiff)
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t* reds = nullptr;
    std::uint16_t* greens = nullptr;
    std::uint16_t* blues = nullptr;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    // Leptonica turns a page as its Orientation tag says; none turns here.
    if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &reds, &greens, &blues) || orientation != ORIENTATION_TOPLEFT
        || TIFFScanlineSize(tiff) != tmsize_t(width) * 2)
        return nullptr;
    PixPtr page(pixCreate(l_int32(width), l_int32(height), 32));
    std::vector<std::uint8_t> row(std::size_t(width) * 2);
    if (!page)
        return nullptr;
    pixSetSpp(page.get(), 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tiff, row.data(), y, 0) < 0)
            return nullptr;
        l_uint32* line = pixGetData(page.get()) + std::ptrdiff_t(y) * pixGetWpl(page.get());
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t index = row[2 * x];
            composeRGBAPixel(reds[index] >> 8, greens[index] >> 8, blues[index] >> 8, row[2 * x + 1], &line[x]);
        }
    }
    return page.release();
}

// A number of `length` bytes at `at` in the file's byte order, or nothing
// past the end of the file.
std::optional<std::uint64_t> number_at(int fd, std::uint64_t size, std::uint64_t at, std::size_t length,
                                       bool little_endian)
{
    std::uint8_t bytes[8] = {};
    if (at > size || size - at < length || read_at(fd, at, bytes, length) != ssize_t(length))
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

// Leptonica finds a TIFF's page n by walking the n directories before it,
// and libtiff 4.5 walks the whole chain again for a page it is sent to by
// offset: a file of 4,000 pages costs time in proportion to their square.
// But the first page is the one the header names; so Leptonica is shown the
// file with a header that names the wanted page, and reads it as the first.
struct PageView {
    int fd;
    off64_t size;
    off64_t position;
    std::uint8_t header[16];  // the file's header, naming the wanted page
    std::size_t header_size;
};

ssize_t read_view(void* cookie, char* buffer, size_t wanted)
{
    auto* view = static_cast<PageView*>(cookie);
    const off64_t available = view->position < view->size ? view->size - view->position : 0;
    const std::size_t count = std::min<std::size_t>(wanted, std::size_t(available));
    const ssize_t read = read_at(view->fd, std::uint64_t(view->position), buffer, count);
    if (read < 0)
        return -1;
    const std::size_t filled = std::size_t(read);
    for (std::size_t byte = 0; byte < filled; ++byte) {
        const off64_t at = view->position + off64_t(byte);
        if (at < off64_t(view->header_size))
            buffer[byte] = char(view->header[at]);
    }
    view->position += off64_t(filled);
    return ssize_t(filled);
}

int seek_view(void* cookie, off64_t* offset, int whence)
{
    auto* view = static_cast<PageView*>(cookie);
    const off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? view->position : view->size;
    if (base + *offset < 0)
        return -1;
    view->position = base + *offset;
    *offset = view->position;
    return 0;
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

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
        pages.push_back({{width, height}, TIFFCurrentDirOffset(tiff.get()), held, std::move(unsupported),
                         has_palette_with_alpha(tiff.get())});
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

Pix* read_tiff_page(int fd, std::uint64_t size, std::uint64_t directory, bool palette_with_alpha)
{
    if (palette_with_alpha) {
        FileStream stream{fd, toff_t(size), 0};
        const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpen("image", "rm", &stream, read_file, write_nothing,
                                                                    seek_file, close_nothing, file_size, map_nothing,
                                                                    unmap_nothing));
        return tiff && TIFFSetSubDirectory(tiff.get(), directory) ? palette_page_with_alpha(tiff.get()) : nullptr;
    }
    PageView view{fd, off64_t(size), 0, {}, 0};
    if (read_at(fd, 0, view.header, 8) != 8)
        return nullptr;
    const bool little_endian = view.header[0] == 'I';
    // The version, 42 or BigTIFF's 43, read as a whole number in the file's order.
    const int version = little_endian ? view.header[2] | view.header[3] << 8 : view.header[2] << 8 | view.header[3];
    const bool big_tiff = version == 43;
    // The first directory's offset: 4 bytes at byte 4, or a BigTIFF's 8 at byte 8.
    const std::size_t at = big_tiff ? 8 : 4;
    const std::size_t length = big_tiff ? 8 : 4;
    view.header_size = at + length;
    if (big_tiff && read_at(fd, 8, view.header + 8, 8) != 8)
        return nullptr;
    for (std::size_t byte = 0; byte < length; ++byte)
        view.header[at + byte] = std::uint8_t(directory >> 8 * (little_endian ? byte : length - 1 - byte));

    const cookie_io_functions_t functions{read_view, nullptr, seek_view, nullptr};
    const std::unique_ptr<FILE, FileCloser> file(fopencookie(&view, "r", functions));
    if (!file)
        return nullptr;
    return pixReadStreamTiff(file.get(), 0);
}

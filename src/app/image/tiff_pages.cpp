#include "app/image/tiff_pages.h"

#include "app/image/pix_ptr.h"
#include "app/image/tiff_tiles.h"
#include "app/system/read_at.h"

#include <leptonica/allheaders.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

namespace {

// The file as libtiff and Leptonica read it through its descriptor, never
// whole, and with its header's link to the first directory replaced where
// `header_size` says: libtiff 4.5 walks the whole chain again for a page it
// is sent to by offset, and Leptonica finds page n by walking the n
// directories before it, so that a file of 4,000 pages costs time in
// proportion to their square. But the first page is the one the header
// names; so a page is read from a view whose header names it.
struct FileView {
    int fd;
    std::uint64_t size;
    std::uint64_t position;
    std::uint8_t header[16];  // the file's header, naming the wanted page
    std::size_t header_size;  // 0: the file's own
};

ssize_t read_view(FileView* view, void* buffer, std::size_t wanted)
{
    const std::uint64_t available = view->position < view->size ? view->size - view->position : 0;
    const std::size_t count = std::size_t(std::min<std::uint64_t>(wanted, available));
    const ssize_t read = read_at(view->fd, view->position, buffer, count);
    if (read < 0)
        return -1;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    for (std::uint64_t at = view->position; at < view->header_size && at < view->position + std::uint64_t(read); ++at)
        bytes[at - view->position] = view->header[at];
    view->position += std::uint64_t(read);
    return read;
}

tmsize_t read_file(thandle_t handle, void* buffer, tmsize_t wanted)
{
    return read_view(static_cast<FileView*>(handle), buffer, std::size_t(std::max<tmsize_t>(wanted, 0)));
}

tmsize_t write_nothing(thandle_t, void*, tmsize_t)
{
    return 0;
}

toff_t seek_file(thandle_t handle, toff_t offset, int whence)
{
    auto* view = static_cast<FileView*>(handle);
    const toff_t base = whence == SEEK_CUR ? view->position : whence == SEEK_END ? view->size : 0;
    if (offset > view->size || base > view->size - offset)
        return toff_t(-1);
    view->position = base + offset;
    return view->position;
}

int close_nothing(thandle_t)
{
    return 0;
}

toff_t file_size(thandle_t handle)
{
    return static_cast<FileView*>(handle)->size;
}

int map_nothing(thandle_t, void**, toff_t*)
{
    return 0;
}

void unmap_nothing(thandle_t, void*, toff_t) {}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

TiffHandle open_view(FileView& view)
{
    return TiffHandle(TIFFClientOpen("image", "rm", &view, read_file, write_nothing, seek_file, close_nothing,
                                     file_size, map_nothing, unmap_nothing));
}

ssize_t read_stream(void* cookie, char* buffer, size_t wanted)
{
    return read_view(static_cast<FileView*>(cookie), buffer, wanted);
}

int seek_stream(void* cookie, off64_t* offset, int whence)
{
    auto* view = static_cast<FileView*>(cookie);
    // A stream may be sent past its end, where reading finds nothing.
    const off64_t base = off64_t(whence == SEEK_SET ? 0 : whence == SEEK_CUR ? view->position : view->size);
    if (base + *offset < 0)
        return -1;
    view->position = std::uint64_t(base + *offset);
    *offset = base + *offset;
    return 0;
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

using StreamHandle = std::unique_ptr<FILE, FileCloser>;

StreamHandle open_stream(FileView& view)
{
    const cookie_io_functions_t functions{read_stream, nullptr, seek_stream, nullptr};
    return StreamHandle(fopencookie(&view, "r", functions));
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

// The current page as its directory declares it, to be decoded: by Leptonica
// where it reads such a page, by the tile walk where it refuses tiles, or
// colours from a palette with an alpha sample beside each index (it takes the
// two samples for grey and alpha, then finds a palette on its colour page).
TiffPage declared_page(TIFF* tiff)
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
    TiffPage page{{width, height}, TIFFCurrentDirOffset(tiff), 0, {}};
    const bool walked = TIFFIsTiled(tiff) || has_palette_with_alpha(tiff);
    page.decoder = walked ? TiffDecoder::tile_walk : TiffDecoder::leptonica;
    // Leptonica reads colour through an RGBA raster of 4 bytes a pixel beside the page.
    page.held_bytes = walked ? tile_walk_held_bytes(tiff)
                             : page_bytes(width, height, decoded_depth(bits, samples))
                                   + (samples >= 3 ? page_bytes(width, height, 32) : 0);
    const std::string compression_name = unsupported_compression(compression);
    if (!compression_name.empty())
        page.unsupported = "unsupported compression (" + compression_name + ")";
    else if (sample_format != SAMPLEFORMAT_UINT)
        page.unsupported = "unsupported samples (not unsigned integers)";
    else if ((bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) || samples < 1 || samples > 4
             || (samples == 2 && bits != 8))
        page.unsupported = "unsupported samples (" + std::to_string(samples) + " of " + std::to_string(bits)
                           + " bits a pixel)";
    else if (walked)
        page.unsupported = tile_walk_refusal(tiff);
    return page;
}

// A smaller copy of another page of the file (NewSubfileType bit 0), as a
// pyramid holds a scan at several sizes for viewers to zoom.
bool is_reduced_copy(TIFF* tiff)
{
    std::uint32_t subfile_type = 0;
    return TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &subfile_type) && (subfile_type & FILETYPE_REDUCEDIMAGE) != 0;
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

// The file seen with a header that names the directory at `directory` as its first.
std::optional<FileView> view_naming(int fd, std::uint64_t size, std::uint64_t directory)
{
    FileView view{fd, size, 0, {}, 0};
    if (read_at(fd, 0, view.header, 8) != 8)
        return std::nullopt;
    const bool little_endian = view.header[0] == 'I';
    // The version, 42 or BigTIFF's 43, read as a whole number in the file's order.
    const int version = little_endian ? view.header[2] | view.header[3] << 8 : view.header[2] << 8 | view.header[3];
    const bool big_tiff = version == 43;
    // The first directory's offset: 4 bytes at byte 4, or a BigTIFF's 8 at byte 8.
    const std::size_t at = big_tiff ? 8 : 4;
    const std::size_t length = big_tiff ? 8 : 4;
    view.header_size = at + length;
    if (big_tiff && read_at(fd, 8, view.header + 8, 8) != 8)
        return std::nullopt;
    for (std::size_t byte = 0; byte < length; ++byte)
        view.header[at + byte] = std::uint8_t(directory >> 8 * (little_endian ? byte : length - 1 - byte));
    return view;
}

}  // namespace

std::optional<std::vector<TiffPage>> tiff_pages(int fd, std::uint64_t size)
{
    FileView view{fd, size, 0, {}, 0};
    const TiffHandle tiff = open_view(view);
    if (!tiff)
        return std::nullopt;
    const bool big_tiff = TIFFIsBigTIFF(tiff.get());
    const bool little_endian = !TIFFIsBigEndian(tiff.get());
    const std::uint64_t header_bytes = big_tiff ? 16 : 8;
    std::vector<TiffPage> pages;
    std::vector<bool> reduced;
    std::set<std::uint64_t> seen;
    const auto note_page = [&] {
        pages.push_back(declared_page(tiff.get()));
        reduced.push_back(is_reduced_copy(tiff.get()));
        seen.insert(pages.back().directory);
    };
    note_page();
    // The links are read here rather than asked of libtiff, which forgets,
    // once a directory fails to read, that one was announced, and tells a
    // loop, a cut file and a link to nowhere apart only on standard error.
    for (;;) {
        const std::optional<std::uint64_t> next = next_directory(fd, size, pages.back().directory, big_tiff,
                                                                 little_endian);
        if (!next || *next == 0 || seen.count(*next) != 0 || *next < header_bytes || *next >= size
            || !next_directory(fd, size, *next, big_tiff, little_endian) || !TIFFReadDirectory(tiff.get()))
            break;
        note_page();
    }
    if (std::find(reduced.begin(), reduced.end(), false) != reduced.end())
        for (std::size_t page = pages.size(); page-- > 0;)
            if (reduced[page])
                pages.erase(pages.begin() + std::ptrdiff_t(page));
    return pages;
}

Pix* read_tiff_page(int fd, std::uint64_t size, std::uint64_t directory, TiffDecoder decoder)
{
    std::optional<FileView> view = view_naming(fd, size, directory);
    if (!view)
        return nullptr;
    if (decoder == TiffDecoder::leptonica) {
        const StreamHandle file = open_stream(*view);
        return file ? pixReadStreamTiff(file.get(), 0) : nullptr;
    }
    PixPtr page;
    {
        const TiffHandle tiff = open_view(*view);
        if (!tiff)
            return nullptr;
        page.reset(read_by_tile_walk(tiff.get()));
    }
    // Leptonica's reading of the resolution, which the engine takes for the size of the text.
    view->position = 0;
    const StreamHandle file = open_stream(*view);
    l_int32 x_resolution = 0;
    l_int32 y_resolution = 0;
    if (page && file && getTiffResolution(file.get(), &x_resolution, &y_resolution) == 0)
        pixSetResolution(page.get(), x_resolution, y_resolution);
    return page.release();
}

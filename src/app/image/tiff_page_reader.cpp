#include "app/image/tiff_page_reader.h"

#include <leptonica/allheaders.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

namespace {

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
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t got = ::pread(view->fd, buffer + filled, count - filled, view->position + off64_t(filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;  // shrank meanwhile: what is there is what gets decoded
        filled += std::size_t(got);
    }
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

Pix* read_tiff_page(int fd, std::uint64_t size, std::uint64_t directory)
{
    PageView view{fd, off64_t(size), 0, {}, 0};
    if (::pread(fd, view.header, 8, 0) != 8)
        return nullptr;
    const bool little_endian = view.header[0] == 'I';
    // The version, 42 or BigTIFF's 43, read as a whole number in the file's order.
    const int version = little_endian ? view.header[2] | view.header[3] << 8 : view.header[2] << 8 | view.header[3];
    const bool big_tiff = version == 43;
    // The first directory's offset: 4 bytes at byte 4, or a BigTIFF's 8 at byte 8.
    const std::size_t at = big_tiff ? 8 : 4;
    const std::size_t length = big_tiff ? 8 : 4;
    view.header_size = at + length;
    if (big_tiff && ::pread(fd, view.header + 8, 8, 8) != 8)
        return nullptr;
    for (std::size_t byte = 0; byte < length; ++byte)
        view.header[at + byte] = std::uint8_t(directory >> 8 * (little_endian ? byte : length - 1 - byte));

    const cookie_io_functions_t functions{read_view, nullptr, seek_view, nullptr};
    const std::unique_ptr<FILE, FileCloser> file(fopencookie(&view, "r", functions));
    if (!file)
        return nullptr;
    return pixReadStreamTiff(file.get(), 0);
}

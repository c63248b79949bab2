#include "app/image_file.h"

#include <leptonica/allheaders.h>
#include <tiffio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// Leptonica's format sniffing looks at a fixed number of leading bytes whatever
// the size it is given; the padding keeps it inside the buffer for tiny files.
constexpr std::size_t sniffing_padding = 16;

const std::string too_large = "the file is larger than " + std::to_string(max_file_bytes >> 20) + " MB";

// The image libraries report on standard error, which is kept for the program's
// own reports; their failures reach us as return values.
void quieten_image_libraries()
{
    static const bool quiet = [] {
        setMsgSeverity(L_SEVERITY_NONE);
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)quiet;
}

// libpng and libjpeg print their complaints straight to standard error, whatever
// Leptonica is told; their verdict reaches us as a return value all the same, so
// the descriptor points at /dev/null while a decoder runs.
class StandardErrorSilenced {
public:
    StandardErrorSilenced() : saved_(::dup(STDERR_FILENO))
    {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ != -1 && null != -1)
            ::dup2(null, STDERR_FILENO);
        if (null != -1)
            ::close(null);
    }
    ~StandardErrorSilenced()
    {
        if (saved_ != -1) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    StandardErrorSilenced(const StandardErrorSilenced&) = delete;
    StandardErrorSilenced& operator=(const StandardErrorSilenced&) = delete;

private:
    int saved_;
};

std::string file_kind(mode_t mode)
{
    if (S_ISDIR(mode))
        return "it is a folder";
    if (S_ISFIFO(mode))
        return "it is a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device";
    if (S_ISSOCK(mode))
        return "it is a socket";
    return "it is not a regular file";
}

struct FileDescriptor {
    int fd;
    ~FileDescriptor()
    {
        if (fd != -1)
            ::close(fd);
    }
};

// libtiff reading from our buffer, so that the page directories can be walked
// without Leptonica's silence about a chain that breaks off.
struct MemoryStream {
    const std::uint8_t* data;
    toff_t size;
    toff_t position;
};

tmsize_t read_memory(thandle_t handle, void* buffer, tmsize_t wanted)
{
    auto* stream = static_cast<MemoryStream*>(handle);
    const toff_t available = stream->position < stream->size ? stream->size - stream->position : 0;
    const toff_t count = std::min<toff_t>(available, toff_t(std::max<tmsize_t>(wanted, 0)));
    std::memcpy(buffer, stream->data + stream->position, count);
    stream->position += count;
    return tmsize_t(count);
}

tmsize_t write_nothing(thandle_t, void*, tmsize_t)
{
    return 0;
}

toff_t seek_memory(thandle_t handle, toff_t offset, int whence)
{
    auto* stream = static_cast<MemoryStream*>(handle);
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

toff_t memory_size(thandle_t handle)
{
    return static_cast<MemoryStream*>(handle)->size;
}

int map_nothing(thandle_t, void**, toff_t*)
{
    return 0;
}

void unmap_nothing(thandle_t, void*, toff_t) {}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

struct PageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The number of pages, or -1 when the chain of page directories breaks off
// (a file cut short, a loop): such a file is refused rather than read in part.
// `sizes` gets each page's size as its directory declares it.
int tiff_page_count(const std::uint8_t* data, std::size_t size, std::vector<PageSize>& sizes)
{
    MemoryStream stream{data, toff_t(size), 0};
    const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpen("image", "rm", &stream, read_memory, write_nothing,
                                                                seek_memory, close_nothing, memory_size,
                                                                map_nothing, unmap_nothing));
    if (!tiff)
        return -1;
    const auto note_size = [&] {
        PageSize page;
        TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &page.width);
        TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &page.height);
        sizes.push_back(page);
    };
    int pages = 1;
    note_size();
    // libtiff forgets, once a directory fails to read, that one was announced;
    // so whether another page should follow is asked before each read.
    while (!TIFFLastDirectory(tiff.get())) {
        if (!TIFFReadDirectory(tiff.get()))
            return -1;
        ++pages;
        note_size();
    }
    return pages;
}

// Why an image of `width` x `height` pixels is refused, or nothing.
std::string size_refusal(std::int64_t width, std::int64_t height)
{
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (width > max_image_side || height > max_image_side)
        return "the image is " + size + ", more than the " + std::to_string(max_image_side)
               + " pixels on a side that the engine can take";
    if (width * height > max_image_pixels)
        return "the image is " + size + ", more than the limit of " + std::to_string(max_image_pixels) + " pixels";
    return {};
}

// Leptonica reads a GIF's header by decoding all of it, and giflib allocates
// every frame at the size the frame itself declares (up to 65535 x 65535 bytes)
// before it looks at the data: a few bytes can ask for gigabytes. So the frames'
// sizes are read here from the file's block structure before anything is decoded.
struct GifFrames {
    int count = 0;
    int first_width = 0;  // the first frame is the image Leptonica makes
    int first_height = 0;
    std::int64_t pixels = 0;  // of all frames: giflib keeps every one in memory
};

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
    at += colour_table(data[10]);
    while (at < size) {
        const std::uint8_t introducer = data[at++];
        if (introducer == 0x2C) {  // image descriptor
            if (size - at < 9)
                break;
            const int width = data[at + 4] | data[at + 5] << 8;
            const int height = data[at + 6] | data[at + 7] << 8;
            if (frames.count++ == 0) {
                frames.first_width = width;
                frames.first_height = height;
            }
            frames.pixels += std::int64_t(width) * height;
            at += 9 + colour_table(data[at + 8]) + 1;  // and the LZW code size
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

bool is_continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at the start of `text`, or 0.
std::size_t utf8_sequence_length(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (length == 0 || text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i)
        if (!is_continuation(static_cast<unsigned char>(text[i])))
            return 0;
    const auto second = static_cast<unsigned char>(text[1]);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90)
        || (lead == 0xF4 && second > 0x8F))
        return 0;  // overlong forms, surrogates, beyond U+10FFFF
    return length;
}

}  // namespace

void PixDeleter::operator()(Pix* pix) const noexcept
{
    pixDestroy(&pix);
}

std::string printable_path(const std::string& path)
{
    std::string printable;
    std::string_view rest = path;
    while (!rest.empty()) {
        const auto byte = static_cast<unsigned char>(rest[0]);
        std::size_t length = byte >= 0x20 && byte < 0x7F ? 1 : utf8_sequence_length(rest);
        if (length == 0) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            printable += escape;
            length = 1;
        } else {
            printable.append(rest.substr(0, length));
        }
        rest.remove_prefix(length);
    }
    return printable;
}

ImageFile::ImageFile(std::string name, std::vector<std::uint8_t> bytes)
    : name_(std::move(name)), bytes_(std::move(bytes)), size_(bytes_.size())
{
}

void ImageFile::fail(const std::string& reason) const
{
    throw std::runtime_error("Cannot read '" + printable_path(name_) + "' as an image: " + reason);
}

ImageFile ImageFile::open(const std::string& path)
{
    const ImageFile nameless(path, {});
    // Looked at before opening: opening a pipe or a device can block or have effects.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        nameless.fail(std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        nameless.fail(file_kind(status.st_mode));

    const FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
    if (file.fd == -1)
        nameless.fail(std::strerror(errno));
    // Checked again on what was opened, in case the entry was replaced meanwhile.
    if (::fstat(file.fd, &status) != 0)
        nameless.fail(std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        nameless.fail(file_kind(status.st_mode));
    if (std::uintmax_t(status.st_size) > max_file_bytes)
        nameless.fail(too_large);

    std::vector<std::uint8_t> bytes(std::size_t(status.st_size));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t count = ::read(file.fd, bytes.data() + filled, bytes.size() - filled);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            nameless.fail(std::strerror(errno));
        if (count == 0)
            break;  // shrank while being read: what is there is what gets judged
        filled += std::size_t(count);
    }
    bytes.resize(filled);
    return from_bytes(path, std::move(bytes));
}

ImageFile ImageFile::from_bytes(std::string name, std::vector<std::uint8_t> bytes)
{
    quieten_image_libraries();
    ImageFile image(std::move(name), std::move(bytes));
    if (image.size_ == 0)
        image.fail("the file is empty");
    if (image.size_ > max_file_bytes)
        image.fail(too_large);
    image.bytes_.resize(image.size_ + sniffing_padding, 0);

    l_int32 format = IFF_UNKNOWN;
    if (findFileFormatBuffer(image.bytes_.data(), &format) != 0 || format == IFF_UNKNOWN)
        image.fail("its content is not in an image format that can be read");
    image.format_ = format;
    if (image.is_tiff()) {
        std::vector<PageSize> sizes;
        image.page_count_ = tiff_page_count(image.bytes_.data(), image.size_, sizes);
        if (image.page_count_ < 1)
            image.fail("its TIFF page directories are damaged or cut short");
        // Every page is held to the limits before the first is decoded: a huge
        // page further on would otherwise be found only once the pages before it
        // had been decoded and recognised (a 1.7 kB file decoded 640 MB first).
        for (int page = 1; page < image.page_count_; ++page) {
            const std::string refusal = size_refusal(sizes[page].width, sizes[page].height);
            if (!refusal.empty())
                image.fail(image.page_prefix(page) + refusal);
        }
    }
    image.check_first_page_size();
    return image;
}

std::string ImageFile::page_prefix(int page) const
{
    return page_count_ > 1 ? "page " + std::to_string(page + 1) + ": " : "";
}

bool ImageFile::is_tiff() const
{
    return L_FORMAT_IS_TIFF(format_);
}

void ImageFile::check_first_page_size() const
{
    l_int32 width = 0;
    l_int32 height = 0;
    l_int32 bits = 0;
    l_int32 samples = 0;
    l_int32 unused = 0;
    const StandardErrorSilenced quiet;
    std::int64_t decoded_pixels = 0;  // beyond the image itself, where a decoder holds more
    bool read = false;
    if (format_ == IFF_GIF) {
        const GifFrames frames = gif_frames(bytes_.data(), size_);
        read = frames.count > 0;
        width = frames.first_width;
        height = frames.first_height;
        decoded_pixels = frames.pixels;
    } else if (is_tiff()) {
        read = readHeaderMemTiff(bytes_.data(), size_, 0, &width, &height, &bits, &samples, &unused, &unused,
                                 &unused) == 0;
    } else {
        read = pixReadHeaderMem(bytes_.data(), size_, &unused, &width, &height, &bits, &samples, &unused) == 0;
    }
    const std::string where = page_prefix(0);
    if (!read || width <= 0 || height <= 0)
        fail(where + "its header cannot be read (the data is damaged or cut short)");
    const std::string refusal = size_refusal(width, height);
    if (!refusal.empty())
        fail(where + refusal);
    if (decoded_pixels > max_image_pixels)
        fail(where + "its frames hold " + std::to_string(decoded_pixels) + " pixels in all, more than the limit of "
             + std::to_string(max_image_pixels) + " pixels");
}

PixPtr ImageFile::decode_page(int page) const
{
    // Every page's size was checked when the file was opened.
    const StandardErrorSilenced quiet;
    PixPtr pix(is_tiff() ? pixReadMemTiff(bytes_.data(), size_, page) : pixReadMem(bytes_.data(), size_));
    if (!pix)
        fail(page_prefix(page) + "the image data cannot be decoded (damaged or cut short)");
    return pix;
}

void ImageFile::for_each_page(const std::function<void(Pix* page)>& use) const
{
    for (int page = 0; page < page_count_; ++page) {
        const PixPtr pix = decode_page(page);
        use(pix.get());
    }
}

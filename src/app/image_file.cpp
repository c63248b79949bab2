#include "app/image_file.h"

#include "app/exif_orientation.h"
#include "app/file_kind.h"
#include "app/image_probes.h"
#include "app/printable_path.h"

#include <QScopeGuard>

#include <leptonica/allheaders.h>
#include <tiffio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// Leptonica's format sniffing looks at a fixed number of leading bytes whatever
// the size it is given; the padding keeps it inside the buffer for tiny files.
constexpr std::size_t sniffing_padding = 16;

const std::string too_large = "the file is larger than " + std::to_string(max_file_bytes >> 20) + " MB";
const std::string unknown_format = "its content is not in an image format that can be read";
const std::string damaged_data = "the image data cannot be decoded (damaged or cut short)";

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

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ != -1)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }

private:
    int fd_;
};

// Fills `buffer` from `fd` as far as the file goes; the count read, or -1 with errno.
ssize_t read_up_to(int fd, std::uint8_t* buffer, std::size_t wanted)
{
    std::size_t filled = 0;
    while (filled < wanted) {
        const ssize_t count = ::read(fd, buffer + filled, wanted - filled);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return -1;
        if (count == 0)
            break;  // shrank while being read: what is there is what gets judged
        filled += std::size_t(count);
    }
    return ssize_t(filled);
}

// The format Leptonica tells from the first bytes of `bytes`, which must be
// followed by `sniffing_padding` bytes that it may read.
l_int32 format_of(const std::uint8_t* bytes)
{
    l_int32 format = IFF_UNKNOWN;
    if (findFileFormatBuffer(bytes, &format) != 0)
        return IFF_UNKNOWN;
    return format;
}

}  // namespace

void PixDeleter::operator()(Pix* pix) const noexcept
{
    pixDestroy(&pix);
}

ImageFile::ImageFile(std::string name, std::vector<std::uint8_t> bytes)
    : name_(std::move(name)), bytes_(std::move(bytes)), size_(bytes_.size())
{
}

void ImageFile::fail(const std::string& reason) const
{
    refuse(name_, reason);
}

void ImageFile::refuse(const std::string& name, const std::string& reason)
{
    throw std::runtime_error("Cannot read '" + printable_path(name) + "' as an image: " + reason);
}

ImageFile ImageFile::open(const std::string& path)
{
    // Looked at before opening: opening a pipe or a device can block or have effects.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        refuse(path, std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        refuse(path, file_kind(status.st_mode));

    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() == -1)
        refuse(path, std::strerror(errno));
    // Checked again on what was opened, in case the entry was replaced meanwhile.
    if (::fstat(file.get(), &status) != 0)
        refuse(path, std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        refuse(path, file_kind(status.st_mode));
    const auto size = std::size_t(status.st_size);
    if (size > max_file_bytes)
        refuse(path, too_large);

    // The format is told from the first bytes before the rest is read, so that
    // a large file of anything else costs a few bytes, not its size.
    std::array<std::uint8_t, 2 * sniffing_padding> head{};
    const ssize_t head_size = read_up_to(file.get(), head.data(), std::min(size, sniffing_padding));
    if (head_size < 0)
        refuse(path, std::strerror(errno));
    if (head_size > 0 && format_of(head.data()) == IFF_UNKNOWN)
        refuse(path, unknown_format);

    // Room for the padding from the start: the bytes are never copied again.
    std::vector<std::uint8_t> bytes;
    bytes.reserve(size + sniffing_padding);
    bytes.assign(head.begin(), head.begin() + head_size);
    bytes.resize(size);
    const ssize_t rest = read_up_to(file.get(), bytes.data() + head_size, size - std::size_t(head_size));
    if (rest < 0)
        refuse(path, std::strerror(errno));
    bytes.resize(std::size_t(head_size) + std::size_t(rest));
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

    image.format_ = format_of(image.bytes_.data());
    if (image.format_ == IFF_UNKNOWN)
        image.fail(unknown_format);
    if (image.format_ == IFF_PNG) {
        const std::optional<std::size_t> without_text = drop_png_text(image.bytes_.data(), image.size_);
        if (!without_text)
            image.fail(damaged_data);
        image.size_ = *without_text;
    }
    image.check_page_sizes();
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

void ImageFile::check_page_sizes()
{
    std::vector<PageSize> pages(1);
    std::int64_t decoded_pixels = 0;  // beyond the pages themselves, where a decoder holds more
    if (is_tiff()) {
        // Every page is held to the limits before the first is decoded: a huge
        // page further on would otherwise be found only once the pages before it
        // had been decoded and recognised (a 1.7 kB file decoded 640 MB first).
        const std::optional<std::vector<TiffPage>> tiff = tiff_pages(bytes_.data(), size_);
        if (!tiff)
            fail("its TIFF page directories are damaged or cut short");
        pages.clear();
        for (const TiffPage& page : *tiff) {
            pages.push_back(page.size);
            tiff_directories_.push_back(page.directory);
        }
        page_count_ = int(pages.size());
    } else if (format_ == IFF_GIF) {
        const GifFrames frames = gif_frames(bytes_.data(), size_);
        if (frames.count > 0)
            pages.front() = frames.first;
        decoded_pixels = frames.pixels;
    } else {
        l_int32 width = 0;
        l_int32 height = 0;
        l_int32 unused = 0;
        const StandardErrorSilenced quiet;
        if (pixReadHeaderMem(bytes_.data(), size_, &unused, &width, &height, &unused, &unused, &unused) == 0)
            pages.front() = {width, height};
    }
    for (int page = 0; page < page_count_; ++page) {
        const PageSize size = pages[std::size_t(page)];
        if (size.width <= 0 || size.height <= 0)
            fail(page_prefix(page) + "its header cannot be read (the data is damaged or cut short)");
        const std::string refusal = size_refusal(size.width, size.height);
        if (!refusal.empty())
            fail(page_prefix(page) + refusal);
    }
    if (decoded_pixels > max_image_pixels)
        fail("its frames hold " + std::to_string(decoded_pixels) + " pixels in all, more than the limit of "
             + std::to_string(max_image_pixels) + " pixels");
}

PixPtr ImageFile::decoded(Pix* pix, int page) const
{
    if (!pix)
        fail(page_prefix(page) + damaged_data);
    PixPtr owned(pix);
    // A comment in the file (a TIFF's description, a JPEG's comment) would stay
    // with the image, and the engine encodes the image again, text and all, for
    // every line that it reads.
    pixSetText(owned.get(), nullptr);
    return owned;
}

void ImageFile::for_each_page(const std::function<void(Pix* page)>& use) const
{
    // Every page's size was checked when the file was opened.
    if (is_tiff()) {
        for_each_tiff_page(use);
        return;
    }
    const PixPtr pix = [&] {
        const StandardErrorSilenced quiet;
        PixPtr page = decoded(pixReadMem(bytes_.data(), size_), 0);
        // Only here: Leptonica applies a TIFF's own Orientation tag, also to a TIFF holding JPEG data.
        if (format_ == IFF_JFIF_JPEG)
            page = upright_page(std::move(page), jpeg_exif_orientation(bytes_.data(), size_));
        if (!page)
            fail("there is not enough memory to turn it as its EXIF orientation asks");
        return page;
    }();
    use(pix.get());
}

void ImageFile::for_each_tiff_page(const std::function<void(Pix* page)>& use) const
{
    // Leptonica finds a TIFF's page n by walking the n directories before it,
    // and libtiff 4.5 walks the whole chain again for a page it is sent to by
    // offset: a file of 4,000 pages costs time in proportion to their square.
    // But the first page is the one the header names; so the header names each
    // page in turn, and each page is read as the first, in no time.
    const bool big_tiff = bytes_[2] == 43 || bytes_[3] == 43;  // the version, in either byte order
    const bool little_endian = bytes_[0] == 'I';
    // The first directory's offset: 4 bytes at byte 4, or a BigTIFF's 8 at byte 8.
    const std::size_t at = big_tiff ? 8 : 4;
    const std::size_t length = big_tiff ? 8 : 4;
    const auto name_directory = [&](std::uint64_t directory) {
        for (std::size_t byte = 0; byte < length; ++byte)
            bytes_[at + byte] = std::uint8_t(directory >> 8 * (little_endian ? byte : length - 1 - byte));
    };
    // The header as it was, whatever happens: it names the first page.
    const auto restore = qScopeGuard([&] { name_directory(tiff_directories_.front()); });

    for (int page = 0; page < page_count_; ++page) {
        name_directory(tiff_directories_[std::size_t(page)]);
        const PixPtr pix = [&] {
            const StandardErrorSilenced quiet;
            return decoded(pixReadMemTiff(bytes_.data(), size_, 0), page);
        }();
        use(pix.get());
    }
}

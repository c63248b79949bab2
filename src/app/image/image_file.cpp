#include "app/image/image_file.h"

#include "app/image/alpha_on_white.h"
#include "app/image/exif_orientation.h"
#include "app/image/format_refusal.h"
#include "app/image/gif_frames.h"
#include "app/image/png_chunks.h"
#include "app/image/tiff_pages.h"
#include "app/image/webp_container.h"
#include "app/system/file_kind.h"
#include "app/system/memory_available.h"
#include "app/system/printable_path.h"
#include "app/system/read_at.h"
#include "app/system/system_error.h"
#include "app/system/write_all.h"

#include <leptonica/allheaders.h>
#include <tiffio.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

// Leptonica's format sniffing looks at a fixed number of leading bytes whatever
// the size it is given: past a tiny file's end its mapping reads as zeros, and
// the head read before mapping is padded as much.
constexpr std::size_t sniffing_padding = 16;

// A path as a report quotes it.
std::string quoted(const std::string& path)
{
    return "'" + printable_path(path) + "'";
}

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

// The format Leptonica tells from the first bytes of `bytes`, which must be
// followed by `sniffing_padding` bytes that it may read.
l_int32 format_of(const std::uint8_t* bytes)
{
    l_int32 format = IFF_UNKNOWN;
    if (findFileFormatBuffer(bytes, &format) != 0)
        return IFF_UNKNOWN;
    return format;
}

// The EXIF data that a file of `format` carries beside its pixels. Not a
// TIFF's: Leptonica applies its Orientation tag itself, also to a TIFF
// holding JPEG data.
ExifData exif_data(l_int32 format, const std::uint8_t* bytes, std::size_t size)
{
    if (format == IFF_JFIF_JPEG)
        return jpeg_exif(bytes, size);
    if (format == IFF_PNG)
        return png_exif(bytes, size);
    if (format == IFF_WEBP)
        return webp_exif(bytes, size);
    return {};
}

}  // namespace

ImageFile::ImageFile(std::string name, FileDescriptor file, std::uint64_t size, const DecodingBudget& budget)
    : name_(std::move(name)), file_(std::move(file)), file_size_(size), budget_(budget)
{
}

void ImageFile::fail(const std::string& reason) const
{
    refuse(name_, reason);
}

void ImageFile::fail(int page, const std::string& reason) const
{
    throw std::runtime_error("Cannot read " + page_name(page) + " as an image: " + reason);
}

void ImageFile::refuse(const std::string& name, const std::string& reason)
{
    throw std::runtime_error("Cannot read " + quoted(name) + " as an image: " + reason);
}

ImageFile ImageFile::open(const std::string& path, const DecodingBudget& budget)
{
    // Looked at before opening: opening a pipe or a device can block or have effects.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        refuse(path, std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        refuse(path, file_kind(status.st_mode));

    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() == -1)
        refuse(path, system_error_words(errno));
    // Checked again on what was opened, in case the entry was replaced meanwhile.
    if (::fstat(file.get(), &status) != 0)
        refuse(path, std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        refuse(path, file_kind(status.st_mode));
    return from_descriptor(path, std::move(file), budget);
}

ImageFile ImageFile::from_bytes(std::string name, const std::vector<std::uint8_t>& bytes, const DecodingBudget& budget)
{
    // Into a file of their own in memory, so that they take the same way as a
    // folder's entries.
    FileDescriptor file(::memfd_create("image", MFD_CLOEXEC));
    if (file.get() == -1)
        refuse(name, std::strerror(errno));
    const ssize_t written = write_all(file.get(), bytes.data(), bytes.size());
    if (written != ssize_t(bytes.size()))
        refuse(name, written < 0 ? std::strerror(errno) : "nothing was written");
    return from_descriptor(std::move(name), std::move(file), budget);
}

ImageFile ImageFile::from_descriptor(std::string name, FileDescriptor file, const DecodingBudget& budget)
{
    quieten_image_libraries();
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        refuse(name, std::strerror(errno));
    ImageFile image(std::move(name), std::move(file), std::uint64_t(status.st_size), budget);
    if (image.file_size_ == 0)
        image.fail("the file is empty");

    // The format is told from the first bytes before the rest is read, so that
    // a large file of anything else costs a few bytes, not its size.
    std::array<std::uint8_t, format_head_bytes + sniffing_padding> head{};
    const ssize_t head_size = read_at(image.file_.get(), 0, head.data(), format_head_bytes);
    if (head_size < 0)
        image.fail(std::strerror(errno));
    const std::string refusal = format_refusal({head.data(), std::size_t(head_size)});
    if (!refusal.empty())
        image.fail(refusal);
    image.format_ = format_of(head.data());
    const bool file_type_box = image.format_ == IFF_UNKNOWN && begins_with_file_type_box(head.data());
    if (image.format_ == IFF_UNKNOWN && !file_type_box)
        image.fail_as_unknown();
    if (!image.is_tiff())
        image.map_whole();
    if (file_type_box)
        image.read_heif();
    image.check_page_sizes();
    return image;
}

void ImageFile::fail_as_unknown() const
{
    std::vector<std::uint8_t> head(std::size_t(std::min<std::uint64_t>(file_size_, document_head_bytes)));
    const ssize_t read = read_at(file_.get(), 0, head.data(), head.size());
    head.resize(read < 0 ? 0 : std::size_t(read));
    fail(unknown_format_reason(head));
}

void ImageFile::map_whole()
{
    // Its size says nothing of what decoding holds: the decoders read the
    // pages that they need, which the file keeps, and nothing after the image's
    // end (a PNG of 5 kB and 2 GB of junk costs 5 kB).
    if (file_size_ > std::numeric_limits<std::size_t>::max())
        fail(std::strerror(EFBIG));
    std::optional<FileMapping> mapping = FileMapping::map(file_.get(), std::size_t(file_size_));
    if (!mapping)
        fail("it cannot be mapped into memory (" + std::string(std::strerror(errno)) + ")");
    mapping_ = std::move(*mapping);
    file_ = FileDescriptor();
    bytes_ = mapping_.data();
    size_ = mapping_.size();
    if (format_ == IFF_PNG) {
        const std::optional<PngWithoutText> png = PngWithoutText::of(bytes_, size_);
        if (!png)
            fail(damaged_data);
        if (png->moves()) {
            std::uint8_t* const writable = mapping_.writable(png->begin(), png->end() - png->begin());
            if (!writable)
                fail("its text chunks cannot be left out (" + std::string(std::strerror(errno)) + ")");
            const std::span<const std::uint8_t> without_text = png->join(writable);
            bytes_ = without_text.data();
            size_ = without_text.size();
        } else {
            size_ = png->end();
        }
    }
}

void ImageFile::read_heif()
{
    // Its brands are in a box of any size: they are looked for in the whole file.
    if (!has_heif_brand(bytes_, size_))
        fail(unknown_format_reason({bytes_, std::min(size_, document_head_bytes)}));
    heif_.emplace(bytes_, size_, budget_);
}

std::string ImageFile::page_name(int page) const
{
    return pages_.size() > 1 ? "page " + std::to_string(page + 1) + " of " + quoted(name_) : quoted(name_);
}

bool ImageFile::is_tiff() const
{
    return L_FORMAT_IS_TIFF(format_);
}

void ImageFile::check_page_sizes()
{
    pages_.resize(1);
    if (is_tiff()) {
        // Every page is held to the limits before the first is decoded: a huge
        // page further on would otherwise be found only once the pages before it
        // had been decoded and recognised (a 1.7 kB file decoded 640 MB first).
        const std::optional<std::vector<TiffPage>> tiff = tiff_pages(file_.get(), file_size_);
        if (!tiff)
            fail("its first TIFF page directory is damaged or cut short");
        pages_.clear();
        for (const TiffPage& page : *tiff)
            pages_.push_back({page.size, page.held_bytes, page.directory, page.decoder});
        for (std::size_t page = 0; page < tiff->size(); ++page)
            if (!(*tiff)[page].unsupported.empty())
                fail(int(page), (*tiff)[page].unsupported);
    } else if (heif_) {
        if (!heif_->refusal().empty())
            fail(heif_->refusal());
        pages_.front() = {heif_->size(), heif_->held_bytes()};
    } else if (format_ == IFF_GIF) {
        const GifFrames frames = gif_frames(bytes_, size_);
        if (frames.count > 0)
            pages_.front() = {frames.first, frames.held_bytes};
        gif_transparent_index_ = frames.transparent_index;
    } else if (format_ == IFF_WEBP) {
        const std::optional<WebpLayout> webp = webp_layout(bytes_, size_);
        if (!webp)
            fail("its WebP container is damaged or cut short");
        pages_.front() = {webp->canvas, webp->held_bytes};
    } else {
        l_int32 width = 0;
        l_int32 height = 0;
        l_int32 bits = 0;
        l_int32 samples = 0;
        l_int32 unused = 0;
        const StandardErrorSilenced quiet;
        if (pixReadHeaderMem(bytes_, size_, &unused, &width, &height, &bits, &samples, &unused) == 0) {
            std::int64_t held = page_bytes(width, height, decoded_depth(bits, samples));
            // libpng decodes the whole image into rows of its own, which Leptonica then copies into the page.
            if (format_ == IFF_PNG)
                held += page_bytes(width, height, bits * samples);
            pages_.front() = {{width, height}, held};
        }
    }
    for (int page = 0; page < page_count(); ++page) {
        const Page& declared = pages_[std::size_t(page)];
        if (declared.size.width <= 0 || declared.size.height <= 0)
            fail(page, "its header cannot be read (the data is damaged or cut short)");
        const std::string refusal = page_refusal(declared.size, declared.held_bytes, budget_);
        if (!refusal.empty())
            fail(page, refusal);
    }
}

// Leptonica answers null both for damaged data and for memory it could not
// get; asked at the page's size, the allocator tells the two apart, and asked
// before decoding, it spares the decoders a failure halfway.
void ImageFile::check_memory(int page) const
{
    const Page& declared = pages_[std::size_t(page)];
    if (!memory_available(declared.held_bytes))
        fail(page, "not enough memory for the decoded image (" + std::to_string(declared.size.width)
             + " x " + std::to_string(declared.size.height) + " pixels, " + megabytes(declared.held_bytes) + ")");
}

PixPtr ImageFile::decoded(Pix* pix, int page) const
{
    if (!pix) {
        check_memory(page);
        fail(page, damaged_data);
    }
    PixPtr owned(pix);
    // A comment in the file (a TIFF's description, a JPEG's comment) would stay
    // with the image, and the engine encodes the image again, text and all, for
    // every line that it reads.
    pixSetText(owned.get(), nullptr);
    compose_on_white(owned.get());
    return owned;
}

void ImageFile::for_each_page(const std::function<void(Pix* page)>& use) const
{
    // Every page's size was checked when the file was opened.
    if (is_tiff()) {
        for_each_tiff_page(use);
        return;
    }
    check_memory(0);
    const PixPtr pix = [&] {
        const StandardErrorSilenced quiet;
        Pix* const read = heif_                   ? decoded_heif()
                          : format_ == IFF_WEBP ? read_webp_page(bytes_, size_)
                                                : pixReadMem(bytes_, size_);
        if (read && format_ == IFF_GIF)
            mark_transparent_colour(read, gif_transparent_index_);
        PixPtr page = decoded(read, 0);
        // A HEIF carries none: its transforms, applied as it decodes, are the file's word.
        page = upright_page(std::move(page), exif_orientation(exif_data(format_, bytes_, size_)));
        if (!page)
            fail("there is not enough memory to turn it as its EXIF orientation asks");
        return page;
    }();
    // The file's pages that decoding read are not held while the page is
    // recognised: an uncompressed page (BMP, PNM) would count twice.
    mapping_.give_back();
    use(pix.get());
}

Pix* ImageFile::decoded_heif() const
{
    std::string reason;
    PixPtr page = heif_->decode(reason);
    if (!page && !reason.empty())
        fail(reason);
    return page.release();
}

void ImageFile::for_each_tiff_page(const std::function<void(Pix* page)>& use) const
{
    for (int page = 0; page < page_count(); ++page) {
        check_memory(page);
        const PixPtr pix = [&] {
            const StandardErrorSilenced quiet;
            const Page& declared = pages_[std::size_t(page)];
            return decoded(read_tiff_page(file_.get(), file_size_, declared.directory, declared.decoder),
                           page);
        }();
        use(pix.get());
    }
}

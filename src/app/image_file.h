#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct Pix;

struct PixDeleter {
    void operator()(Pix* pix) const noexcept;
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// The engine refuses images with a side longer than this.
inline constexpr int max_image_side = 32767;
// Decoded at 32 bits a pixel, 100 million pixels take 400 MB: room for an A3 page
// scanned at 600 dpi (70 million), while a small file that declares a huge image
// is refused before anything is decoded.
inline constexpr std::int64_t max_image_pixels = 100'000'000;
// Even uncompressed, an image within the pixel limit fits in this.
inline constexpr std::size_t max_file_bytes = std::size_t(512) << 20;

// One entry of the folder, read whole and told by its content. Opening checks
// the format and the size its header declares; the pages are decoded one at a
// time when they are used. Every failure is a std::runtime_error naming the entry.
class ImageFile {
public:
    // Reads a regular file (symbolic links followed). Folders, pipes, devices and
    // sockets fail at once, without being read.
    static ImageFile open(const std::string& path);
    // The same checks for bytes that are already in memory; `name` stands for the
    // image in failure reports.
    static ImageFile from_bytes(std::string name, std::vector<std::uint8_t> bytes);

    const std::string& name() const { return name_; }
    int page_count() const { return page_count_; }

    // Decodes each page in order, hands it to `use` and frees it when `use` returns.
    // A page that cannot be decoded fails the whole image.
    void for_each_page(const std::function<void(Pix* page)>& use) const;

private:
    ImageFile(std::string name, std::vector<std::uint8_t> bytes);

    [[noreturn]] void fail(const std::string& reason) const;
    void check_first_page_size() const;
    PixPtr decode_page(int page) const;
    bool is_tiff() const;
    std::string page_prefix(int page) const;

    std::string name_;
    std::vector<std::uint8_t> bytes_;  // followed by zero padding, see from_bytes
    std::size_t size_ = 0;
    int format_ = 0;
    int page_count_ = 1;
};

// A path as it may stand in a one-line report: control characters and bytes
// that are not UTF-8 are written as \xNN escapes.
std::string printable_path(const std::string& path);

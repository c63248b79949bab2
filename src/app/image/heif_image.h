#pragma once

#include "app/image/decoding_budget.h"
#include "app/image/pix_ptr.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct heif_context;
struct heif_image_handle;

// HEIC, HEIF and AVIF files, as phones and browsers save photos: images coded
// as HEVC or AV1 in an ISO box structure, read through libheif.

// Whether the first bytes of a file (16 at least) begin with an 'ftyp' box,
// as every HEIF file does (and MP4 and QuickTime videos too).
bool begins_with_file_type_box(const std::uint8_t* head);
// Whether the 'ftyp' box at the start of `data` names a HEIF brand as its
// major brand or among its compatible ones: heic, heix, hevc, heim, heis,
// mif1, msf1, avif or avis.
bool has_heif_brand(const std::uint8_t* data, std::size_t size);

// The primary image of a HEIF file: the one that viewers show and that phones
// store their photo in (or, where the primary item is the thumbnail of another
// image, that image). Its thumbnails, depth maps and any other images are
// left alone: in files that hold more, they are alternatives to the primary
// image (a burst, an edit, a smaller copy) and would read as the same text
// again. An EXIF orientation in the file is not applied: libheif turns,
// mirrors and crops the image as its transform properties (irot, imir, clap)
// say, and those are what every viewer shows.
class HeifImage {
public:
    // Reads the structure of the file `data` (`size` bytes, which must stay
    // where they are while the image lives); no pixel is decoded. libheif is
    // held to the sides that the engine takes, its grids' canvases and each
    // coded picture to `budget`.
    HeifImage(const std::uint8_t* data, std::size_t size, const DecodingBudget& budget);
    ~HeifImage();
    HeifImage(HeifImage&&) noexcept;
    HeifImage& operator=(HeifImage&&) noexcept;

    // Why the file cannot be read, or nothing.
    const std::string& refusal() const { return refusal_; }
    // The image as it will be decoded, its transforms applied, as its coded
    // pictures and its derived images' data declare it.
    PageSize size() const { return size_; }
    // What decoding the primary image holds at once, the file aside.
    std::int64_t held_bytes() const { return held_bytes_; }

    // The primary image at 8 bits a sample (10- and 12-bit images brought
    // down), in colour, with its alpha channel where it has one. Null when it
    // cannot be decoded, with why in `reason` where libheif says more than that
    // the data is damaged.
    PixPtr decode(std::string& reason) const;

private:
    struct ContextFree {
        void operator()(heif_context* context) const noexcept;
    };
    struct HandleRelease {
        void operator()(heif_image_handle* handle) const noexcept;
    };

    // What decoding an image of these sides holds at once.
    std::int64_t held_by(const PageSize& image) const;

    std::unique_ptr<heif_context, ContextFree> context_;
    std::unique_ptr<heif_image_handle, HandleRelease> primary_;  // the image shown
    DecodingBudget budget_;
    std::size_t file_size_ = 0;
    std::string refusal_;
    PageSize size_;
    std::int64_t bytes_per_pixel_ = 1;
    bool premultiplied_ = false;  // as the file's references say
    std::int64_t held_bytes_ = 0;
};

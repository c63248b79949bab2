#pragma once

#include "app/image/decoding_budget.h"
#include "app/image/heif_image.h"
#include "app/image/pix_ptr.h"
#include "app/image/tiff_pages.h"
#include "app/system/file_descriptor.h"
#include "app/system/file_mapping.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One entry of the folder, told by its content. Opening checks the format and
// the sizes its headers declare against the budget; the pages are decoded one
// at a time when they are used. A TIFF stays in its file and is read page by
// page; other formats are mapped, and their decoders read the file where it
// lies. Every failure is a std::runtime_error naming the entry.
class ImageFile {
public:
    // Reads a regular file (symbolic links followed). Folders, pipes, devices and
    // sockets fail at once, without being read, and so does a file whose first
    // bytes are of no image format.
    static ImageFile open(const std::string& path, const DecodingBudget& budget = {});
    // The same checks for bytes that are already in memory; `name` stands for the
    // image in failure reports.
    static ImageFile from_bytes(std::string name, const std::vector<std::uint8_t>& bytes,
                                const DecodingBudget& budget = {});

    const std::string& name() const { return name_; }
    int page_count() const { return int(pages_.size()); }
    // How reports name page `page` (from 0): "'scan.tif'", or "page 2 of
    // 'scan.tif'" where the file has several pages.
    std::string page_name(int page) const;

    // Decodes each page in order, hands it to `use` and frees it when `use` returns.
    // A page that cannot be decoded fails the whole image.
    void for_each_page(const std::function<void(Pix* page)>& use) const;

private:
    ImageFile(std::string name, FileDescriptor file, std::uint64_t size, const DecodingBudget& budget);

    static ImageFile from_descriptor(std::string name, FileDescriptor file, const DecodingBudget& budget);
    [[noreturn]] void fail(const std::string& reason) const;
    [[noreturn]] void fail(int page, const std::string& reason) const;
    [[noreturn]] static void refuse(const std::string& name, const std::string& reason);
    // Fails for a file in no image format, naming what it is where it can.
    [[noreturn]] void fail_as_unknown() const;
    void map_whole();
    void read_heif();
    Pix* decoded_heif() const;
    void check_page_sizes();
    void check_memory(int page) const;
    PixPtr decoded(Pix* pix, int page) const;
    void for_each_tiff_page(const std::function<void(Pix* page)>& use) const;
    bool is_tiff() const;

    struct Page {
        PageSize size;
        std::int64_t held_bytes = 0;  // what decoding it holds at once, its file aside
        std::uint64_t directory = 0;  // a TIFF page's directory in the file
        TiffDecoder decoder = TiffDecoder::leptonica;  // a TIFF page's
    };

    std::string name_;
    FileDescriptor file_;
    std::uint64_t file_size_ = 0;
    DecodingBudget budget_;
    // Other formats than TIFF: the whole file, and the image in it that the
    // decoders are given (a PNG less its text chunks, see map_whole).
    FileMapping mapping_;
    const std::uint8_t* bytes_ = nullptr;
    std::size_t size_ = 0;
    int format_ = 0;
    int gif_transparent_index_ = -1;
    // A HEIF or AVIF file, read from the mapping (which Leptonica does not know).
    std::optional<HeifImage> heif_;
    std::vector<Page> pages_;
};

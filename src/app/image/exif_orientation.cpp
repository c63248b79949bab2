#include "app/image/exif_orientation.h"

#include <leptonica/allheaders.h>

#include <cstring>
#include <utility>

namespace {

constexpr int as_stored = 1;
constexpr std::uint8_t exif_heading[] = {'E', 'x', 'i', 'f', '\0', '\0'};
constexpr std::uint16_t orientation_tag = 0x0112;
constexpr std::uint16_t short_type = 3;

// Reads the numbers of a TIFF structure, in its byte order, never beyond its end.
class TiffReader {
public:
    TiffReader(const std::uint8_t* data, std::size_t size, bool big_endian)
        : data_(data), size_(size), big_endian_(big_endian)
    {
    }

    bool holds(std::size_t at, std::size_t length) const { return at <= size_ && length <= size_ - at; }

    std::uint32_t number(std::size_t at, std::size_t length) const
    {
        std::uint32_t value = 0;
        for (std::size_t byte = 0; byte < length; ++byte)
            value |= std::uint32_t(data_[at + byte]) << 8 * (big_endian_ ? length - 1 - byte : byte);
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    bool big_endian_;
};

// The Orientation entry of the first directory (IFD0) of a TIFF structure.
int tiff_orientation(const std::uint8_t* tiff, std::size_t size)
{
    if (size < 8)
        return as_stored;
    const bool big_endian = tiff[0] == 'M' && tiff[1] == 'M';
    if (!big_endian && !(tiff[0] == 'I' && tiff[1] == 'I'))
        return as_stored;
    const TiffReader read(tiff, size, big_endian);
    if (read.number(2, 2) != 42)
        return as_stored;
    const std::size_t directory = read.number(4, 4);
    if (!read.holds(directory, 2))
        return as_stored;
    const std::size_t entries = read.number(directory, 2);
    for (std::size_t entry = 0; entry < entries; ++entry) {
        const std::size_t at = directory + 2 + 12 * entry;
        if (!read.holds(at, 12))
            return as_stored;
        if (read.number(at, 2) != orientation_tag)
            continue;
        // One SHORT, held in the first two bytes of the entry's value field.
        if (read.number(at + 2, 2) != short_type || read.number(at + 4, 4) != 1)
            return as_stored;
        const std::uint32_t orientation = read.number(at + 8, 2);
        return orientation >= 1 && orientation <= 8 ? int(orientation) : as_stored;
    }
    return as_stored;
}

bool starts_with_exif_heading(ExifData data)
{
    return data.size() >= sizeof exif_heading && std::memcmp(data.data(), exif_heading, sizeof exif_heading) == 0;
}

// `page` turned a quarter clockwise (1) or counter-clockwise (-1).
PixPtr quarter_turned(const PixPtr& page, int direction)
{
    // A second page for a moment, until the stored one is freed. The engine
    // copies every page it is given (SetImage), so the run holds two pages of
    // this size at once anyway and its peak stays as it was: for a colour page
    // of 48 million pixels, 209 MB decoded, 397 MB while turning, and 417 MB
    // with the page handed to the engine, turned or not. The turn itself took
    // about a second there.
    PixPtr turned(pixRotate90(page.get(), direction));
    if (turned) {
        // The engine takes the text's size from the vertical resolution.
        l_int32 x_resolution = 0;
        l_int32 y_resolution = 0;
        pixGetResolution(page.get(), &x_resolution, &y_resolution);
        pixSetResolution(turned.get(), y_resolution, x_resolution);
    }
    return turned;
}

}  // namespace

ExifData jpeg_exif(const std::uint8_t* jpeg, std::size_t size)
{
    if (size < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return {};
    // The segments before the first scan; EXIF comes first by its standard, but
    // many writers put a JFIF segment before it.
    std::size_t at = 2;
    while (size - at >= 4) {
        if (jpeg[at] != 0xFF)
            return {};
        const std::uint8_t marker = jpeg[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)  // start of scan, end of image
            return {};
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // segments without a length
            at += 2;
            continue;
        }
        const std::size_t length = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (length < 2 || length > size - at - 2)
            return {};
        const ExifData body(jpeg + at + 4, length - 2);
        if (marker == 0xE1 && starts_with_exif_heading(body))
            return body.subspan(sizeof exif_heading);
        at += 2 + length;
    }
    return {};
}

int exif_orientation(ExifData exif)
{
    if (starts_with_exif_heading(exif))
        exif = exif.subspan(sizeof exif_heading);
    return tiff_orientation(exif.data(), exif.size());
}

PixPtr upright_page(PixPtr page, int orientation)
{
    // The values as the EXIF standard gives them (where the stored first row
    // and first column are shown), and what stands the page upright.
    switch (orientation) {
    case 2:  // top, right: mirrored left to right
        pixFlipLR(page.get(), page.get());
        return page;
    case 3:  // bottom, right: upside down
        pixRotate180(page.get(), page.get());
        return page;
    case 4:  // bottom, left: mirrored top to bottom
        pixFlipTB(page.get(), page.get());
        return page;
    case 5:  // left, top: mirrored across the diagonal from the top left
        pixFlipLR(page.get(), page.get());
        return quarter_turned(page, -1);
    case 6:  // right, top: turned a quarter counter-clockwise
        return quarter_turned(page, 1);
    case 7:  // right, bottom: mirrored across the diagonal from the top right
        pixFlipLR(page.get(), page.get());
        return quarter_turned(page, 1);
    case 8:  // left, bottom: turned a quarter clockwise
        return quarter_turned(page, -1);
    default:
        return page;
    }
}

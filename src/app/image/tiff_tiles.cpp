#include "app/image/tiff_tiles.h"

#include "app/image/decoding_budget.h"
#include "app/image/exif_orientation.h"
#include "app/image/pix_ptr.h"

#include <leptonica/allheaders.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// How a pixel's samples become the page's pixel.
enum class Samples {
    packed,         // one sample of 1 to 16 bits: bilevel, grey or a palette index, copied as they are
    grey_alpha,     // 8-bit grey and alpha, into colour and alpha
    palette_alpha,  // an 8-bit palette index and alpha, into colour and alpha
    colour,         // anything else, through libtiff's RGBA interface, as Leptonica reads colour
};

struct Layout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // A tile, or for a page of strips a row: scanlines of a strip are decoded in turn.
    std::uint32_t block_width = 0;
    std::uint32_t block_height = 1;
    bool tiled = false;
    std::uint16_t bits = 1;
    std::uint16_t samples_per_pixel = 1;
    Samples samples = Samples::packed;
};

Layout layout_of(TIFF* tiff)
{
    Layout layout;
    std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples_per_pixel);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    layout.tiled = TIFFIsTiled(tiff);
    layout.block_width = layout.width;
    if (layout.tiled) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &layout.block_width);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &layout.block_height);
    }
    const bool beside_alpha = layout.samples_per_pixel == 2 && layout.bits == 8 && planar == PLANARCONFIG_CONTIG;
    layout.samples = layout.samples_per_pixel == 1 ? Samples::packed
                     : !beside_alpha               ? Samples::colour
                     : photometric == PHOTOMETRIC_PALETTE ? Samples::palette_alpha
                                                          : Samples::grey_alpha;
    return layout;
}

// What libtiff decodes one block into.
std::int64_t block_bytes(TIFF* tiff, const Layout& layout)
{
    if (layout.samples == Samples::colour)
        // As many bytes a sample as its bits take: a JPEG's subsampled colours
        // come as whole RGB samples once the RGBA interface asks for them.
        return page_bytes(layout.block_width, layout.block_height,
                          8 * layout.samples_per_pixel * ((layout.bits + 7) / 8));
    return std::int64_t(layout.tiled ? TIFFTileSize64(tiff) : TIFFScanlineSize64(tiff));
}

bool read_block(TIFF* tiff, const Layout& layout, std::uint8_t* block, std::uint32_t x, std::uint32_t y)
{
    return layout.tiled ? TIFFReadTile(tiff, block, x, y, 0, 0) != -1 : TIFFReadScanline(tiff, block, y, 0) != -1;
}

// Calls `lay(x, y, columns, rows)` for every block of the page, left to right
// and top to bottom, with how much of it lies on the page: the blocks at the
// right and bottom edges pass the page's edge. False when `lay` is.
template <typename Lay>
bool for_each_block(const Layout& layout, Lay lay)
{
    if (layout.block_width == 0 || layout.block_height == 0)
        return false;
    for (std::uint32_t y = 0; y < layout.height; y += std::min(layout.block_height, layout.height - y))
        for (std::uint32_t x = 0; x < layout.width; x += std::min(layout.block_width, layout.width - x))
            if (!lay(x, y, std::min(layout.block_width, layout.width - x), std::min(layout.block_height, layout.height - y)))
                return false;
    return true;
}

// The samples as they are, as Leptonica copies a scanline: each block laid
// into a piece of its own, put into the order of the page's words, then
// copied into the page at any bit of its rows.
bool lay_packed(TIFF* tiff, const Layout& layout, Pix* page)
{
    std::vector<std::uint8_t> block(std::size_t(block_bytes(tiff, layout)));
    const PixPtr piece(pixCreateNoInit(l_int32(layout.block_width), l_int32(layout.block_height), layout.bits));
    if (!piece)
        return false;
    const std::size_t row_bytes = std::size_t(layout.tiled ? TIFFTileRowSize64(tiff) : TIFFScanlineSize64(tiff));
    const std::size_t piece_row_bytes = std::size_t(pixGetWpl(piece.get())) * 4;
    return for_each_block(layout, [&](std::uint32_t x, std::uint32_t y, std::uint32_t columns, std::uint32_t rows) {
        if (!read_block(tiff, layout, block.data(), x, y))
            return false;
        auto* piece_rows = reinterpret_cast<std::uint8_t*>(pixGetData(piece.get()));
        for (std::uint32_t row = 0; row < rows; ++row)
            std::memcpy(piece_rows + row * piece_row_bytes, block.data() + row * row_bytes,
                        std::min(row_bytes, piece_row_bytes));
        if (layout.bits <= 8)
            pixEndianByteSwap(piece.get());
        else
            pixEndianTwoByteSwap(piece.get());
        return pixRasterop(page, l_int32(x), l_int32(y), l_int32(columns), l_int32(rows), PIX_SRC, piece.get(), 0, 0)
               == 0;
    });
}

// Grey or a palette's colour with alpha, composed as Leptonica composes grey and alpha.
bool lay_with_alpha(TIFF* tiff, const Layout& layout, Pix* page)
{
    std::uint16_t* reds = nullptr;
    std::uint16_t* greens = nullptr;
    std::uint16_t* blues = nullptr;
    const bool palette = layout.samples == Samples::palette_alpha;
    if (palette && !TIFFGetField(tiff, TIFFTAG_COLORMAP, &reds, &greens, &blues))
        return false;
    std::vector<std::uint8_t> block(std::size_t(block_bytes(tiff, layout)));
    const std::size_t row_bytes = std::size_t(layout.tiled ? TIFFTileRowSize64(tiff) : TIFFScanlineSize64(tiff));
    pixSetSpp(page, 4);
    return for_each_block(layout, [&](std::uint32_t x, std::uint32_t y, std::uint32_t columns, std::uint32_t rows) {
        if (!read_block(tiff, layout, block.data(), x, y))
            return false;
        for (std::uint32_t row = 0; row < rows; ++row) {
            const std::uint8_t* samples = block.data() + row * row_bytes;
            l_uint32* line = pixGetData(page) + std::ptrdiff_t(y + row) * pixGetWpl(page) + x;
            for (std::uint32_t column = 0; column < columns; ++column) {
                const std::uint8_t value = samples[2 * column];
                const std::uint8_t alpha = samples[2 * column + 1];
                // The palette's 16-bit colours taken by their high bytes, as Leptonica takes them.
                if (palette)
                    composeRGBAPixel(reds[value] >> 8, greens[value] >> 8, blues[value] >> 8, alpha, &line[column]);
                else
                    composeRGBAPixel(value, value, value, alpha, &line[column]);
            }
        }
        return true;
    });
}

struct RgbaImageEnd {
    void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); }
};

// Colour through the RGBA interface that Leptonica reads colour strips with,
// a tile at a time: YCbCr, CMYK, 16-bit samples and associated or unassociated
// alpha come as it gives them.
bool lay_colour(TIFF* tiff, const Layout& layout, Pix* page)
{
    char message[1024] = "";
    TIFFRGBAImage image{};
    if (!TIFFRGBAImageBegin(&image, tiff, 1, message))
        return false;
    const std::unique_ptr<TIFFRGBAImage, RgbaImageEnd> end(&image);
    // As stored, top row first: the whole page is turned afterwards, as a
    // page of samples is. The interface would turn each tile on its own.
    image.orientation = ORIENTATION_TOPLEFT;
    image.req_orientation = ORIENTATION_TOPLEFT;
    const bool alpha = layout.samples_per_pixel == 4 || layout.samples_per_pixel == 2;
    if (alpha)
        pixSetSpp(page, 4);
    std::vector<std::uint32_t> raster(std::size_t(layout.block_width) * layout.block_height);
    return for_each_block(layout, [&](std::uint32_t x, std::uint32_t y, std::uint32_t columns, std::uint32_t rows) {
        image.col_offset = int(x);
        image.row_offset = int(y);
        if (!TIFFRGBAImageGet(&image, raster.data(), columns, rows))
            return false;
        for (std::uint32_t row = 0; row < rows; ++row) {
            l_uint32* line = pixGetData(page) + std::ptrdiff_t(y + row) * pixGetWpl(page) + x;
            for (std::uint32_t column = 0; column < columns; ++column) {
                const std::uint32_t pixel = raster[std::size_t(row) * columns + column];
                if (alpha)
                    composeRGBAPixel(TIFFGetR(pixel), TIFFGetG(pixel), TIFFGetB(pixel), TIFFGetA(pixel), &line[column]);
                else
                    composeRGBPixel(TIFFGetR(pixel), TIFFGetG(pixel), TIFFGetB(pixel), &line[column]);
            }
        }
        return true;
    });
}

// A page of samples given their meaning as Leptonica gives it: a palette as
// its colour map (none kept for one bit), black as 1 at one bit, as 0 at eight.
bool with_palette_or_polarity(TIFF* tiff, const Layout& layout, PixPtr& page)
{
    std::uint16_t* reds = nullptr;
    std::uint16_t* greens = nullptr;
    std::uint16_t* blues = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &reds, &greens, &blues)) {
        if (layout.bits > 8)
            return false;
        PIXCMAP* colours = pixcmapCreate(layout.bits);
        for (int index = 0; index < 1 << layout.bits; ++index)
            pixcmapAddColor(colours, reds[index] >> 8, greens[index] >> 8, blues[index] >> 8);
        if (pixSetColormap(page.get(), colours) != 0)
            return false;
        if (layout.bits == 1)
            page.reset(pixRemoveColormap(page.get(), REMOVE_CMAP_BASED_ON_SRC));
        return page != nullptr;
    }
    std::uint16_t photometric = 0;
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    // Without the tag, Leptonica takes a fax's black for 1 and any other's for 0.
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4
                              || compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTRLEW
                          ? PHOTOMETRIC_MINISWHITE
                          : PHOTOMETRIC_MINISBLACK;
    if ((layout.bits == 1 && photometric == PHOTOMETRIC_MINISBLACK)
        || (layout.bits == 8 && photometric == PHOTOMETRIC_MINISWHITE))
        pixInvert(page.get(), page.get());
    return true;
}

}  // namespace

std::int64_t tile_walk_held_bytes(TIFF* tiff)
{
    const Layout layout = layout_of(tiff);
    const int depth = decoded_depth(layout.bits, layout.samples_per_pixel);
    const std::int64_t piece = layout.samples == Samples::packed
                                   ? page_bytes(layout.block_width, layout.block_height, depth)
                               : layout.samples == Samples::colour ? page_bytes(layout.block_width, layout.block_height, 32)
                                                                   : 0;
    return page_bytes(layout.width, layout.height, depth) + block_bytes(tiff, layout) + piece;
}

std::string tile_walk_refusal(TIFF* tiff)
{
    char message[1024] = "";
    if (layout_of(tiff).samples != Samples::colour || TIFFRGBAImageOK(tiff, message))
        return {};
    // libtiff's words, without its apology.
    const std::string reason = message;
    const std::string apology = "Sorry, ";
    return "unsupported samples (" + (reason.rfind(apology, 0) == 0 ? reason.substr(apology.size()) : reason) + ")";
}

Pix* read_by_tile_walk(TIFF* tiff)
{
    const Layout layout = layout_of(tiff);
    PixPtr page(pixCreate(l_int32(layout.width), l_int32(layout.height),
                          decoded_depth(layout.bits, layout.samples_per_pixel)));
    if (!page)
        return nullptr;
    switch (layout.samples) {
    case Samples::packed:
        if (!lay_packed(tiff, layout, page.get()) || !with_palette_or_polarity(tiff, layout, page))
            return nullptr;
        break;
    case Samples::grey_alpha:
    case Samples::palette_alpha:
        if (!lay_with_alpha(tiff, layout, page.get()))
            return nullptr;
        break;
    case Samples::colour:
        if (!lay_colour(tiff, layout, page.get()))
            return nullptr;
        break;
    }
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    // EXIF took its Orientation values from TIFF's.
    return upright_page(std::move(page), orientation).release();
}

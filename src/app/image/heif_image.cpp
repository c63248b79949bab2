#include "app/image/heif_image.h"

#include "app/image/heif_decoders.h"
#include "app/image/heif_structure.h"

#include <leptonica/allheaders.h>
#include <libheif/heif.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// libheif's message: the names of its error code and subcode, then what it
// says of this file, each after ": ".
std::string detail_of(const heif_error& error)
{
    std::string message = error.message ? error.message : "";
    message.erase(message.find_last_not_of(" \n") + 1);
    const std::string limit = "Security limit exceeded: ";
    const std::size_t after_limit = message.rfind(limit);
    return after_limit == std::string::npos ? message : message.substr(after_limit + limit.size());
}

std::string reason_of(const heif_error& error)
{
    if (error.subcode == heif_suberror_Security_limit_exceeded)
        return "it is beyond the limits of HEIF decoding: " + detail_of(error);
    if (error.subcode == heif_suberror_Invalid_clean_aperture)
        return "its clean aperture (the crop that its 'clap' box gives) leaves nothing of its image";
    switch (error.code) {
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature:
        return "its HEIF content is of a kind that libheif cannot decode (" + detail_of(error) + ")";
    case heif_error_Memory_allocation_error:
        return "there is not enough memory to decode it";
    case heif_error_Decoder_plugin_error:
        return {};  // the coded data: damaged, as for any other format
    default:
        return "its HEIF structure is damaged or cut short (" + detail_of(error) + ")";
    }
}

// What decoding holds at once, per pixel of the largest image or canvas it
// makes: the coded picture and libheif's planes of RGB, then those planes
// beside the page. Measured as the peak resident memory on 4032 x 3024
// photos: 7.1 to 9.6 bytes a pixel at 8 bits (HEVC and AV1, alone or in
// tiles, with alpha and without), 10.2 at 10 bits.
constexpr std::int64_t held_bytes_per_pixel = 11;
constexpr std::int64_t held_bytes_per_pixel_beyond_8_bits = 12;

// libheif 1.15 reads no 'iloc' box of more items (MAX_ILOC_ITEMS), and then
// reports the file as having no 'meta' box.
constexpr std::uint64_t libheif_most_items = 20000;

constexpr std::uint64_t most_coded_pictures = 4096;

}  // namespace

bool begins_with_file_type_box(const std::uint8_t* head)
{
    return std::memcmp(head + 4, "ftyp", 4) == 0;
}

bool has_heif_brand(const std::uint8_t* data, std::size_t size)
{
    const int length = int(std::min<std::size_t>(size, INT_MAX));
    const heif_brand2 major = heif_read_main_brand(data, length);
    for (const char* brand : {"heic", "heix", "hevc", "heim", "heis", "mif1", "msf1", "avif", "avis"})
        if (major == heif_fourcc_to_brand(brand) || heif_has_compatible_brand(data, length, brand) == 1)
            return true;
    return false;
}

void HeifImage::ContextFree::operator()(heif_context* context) const noexcept
{
    heif_context_free(context);
}

void HeifImage::HandleRelease::operator()(heif_image_handle* handle) const noexcept
{
    heif_image_handle_release(handle);
}

HeifImage::~HeifImage() = default;
HeifImage::HeifImage(HeifImage&&) noexcept = default;
HeifImage& HeifImage::operator=(HeifImage&&) noexcept = default;

HeifImage::HeifImage(const std::uint8_t* data, std::size_t size, const DecodingBudget& budget)
    : context_(heif_context_alloc()), budget_(budget), file_size_(size)
{
    const std::optional<HeifStructure> structure = heif_structure(data, size);
    if (!structure) {
        refusal_ = "its HEIF structure is damaged or cut short (the boxes that name and locate its images)";
        return;
    }
    if (!structure->shown_pictures) {
        refusal_ = "its images are derived from one another in a loop, or through more than "
                   + std::to_string(deepest_heif_derivation) + " steps";
        return;
    }
    // libheif looks every tile up in lists as long as the file's: 4096 tiles of
    // 64 x 64 took 4 s to decode, 19881 took 99 s. As many are read as a page
    // of 16384 x 16384 pixels holds in tiles of 256 x 256; phones use tiles of 512.
    if (*structure->shown_pictures > most_coded_pictures) {
        refusal_ = "its image is made of " + std::to_string(*structure->shown_pictures)
                   + " coded pictures (the tiles of a grid), more than the " + std::to_string(most_coded_pictures)
                   + " of a page of 16384 x 16384 pixels in tiles of 256 x 256";
        return;
    }
    if (!context_) {
        refusal_ = "there is not enough memory to read its HEIF structure";
        return;
    }
    // libheif refuses an image side above this as it reads the file (tiles,
    // thumbnails, alpha and depth images too), and a grid's or an overlay's
    // side from it up as it decodes.
    heif_context_set_maximum_image_size_limit(context_.get(), max_image_side + 1);
    use_calling_thread_decoders(context_.get());
    heif_error error = heif_context_read_from_memory_without_copy(context_.get(), data, size, nullptr);
    // libheif refuses a whole 'meta' box for one box inside it that it cannot
    // read, and then reports that the file has none.
    if (error.code != heif_error_Ok) {
        if (structure->located_items > libheif_most_items)
            refusal_ = "it holds " + std::to_string(structure->located_items)
                       + " items (images, tiles, metadata), more than the " + std::to_string(libheif_most_items)
                       + " that libheif reads";
        else if (structure->invalid_clean_aperture && error.subcode == heif_suberror_No_meta_box)
            refusal_ = "its clean aperture (the crop that its 'clap' box gives) holds a fraction that libheif "
                       "cannot read: a denominator of 0, or a number past 2147483647";
        else
            refusal_ = reason_of(error);
        return;
    }
    heif_image_handle* primary = nullptr;
    error = heif_context_get_primary_image_handle(context_.get(), &primary);
    primary_.reset(primary);
    if (error.code != heif_error_Ok) {
        refusal_ = reason_of(error);
        return;
    }
    // libheif shows a primary item that is the thumbnail of another image as
    // it is, 64 x 64 where the image is a page; the image is read instead.
    heif_item_id primary_item = 0;
    heif_image_handle* shown = nullptr;
    if (heif_context_get_primary_image_ID(context_.get(), &primary_item).code == heif_error_Ok
        && structure->shown_item != primary_item
        && heif_context_get_image_handle(context_.get(), structure->shown_item, &shown).code == heif_error_Ok)
        primary_.reset(shown);

    // What the coded pictures themselves declare, which is what the decoders
    // allocate; the 'ispe' that libheif gives the image only where they
    // declare nothing (an 'av1C' may hold no sequence header). An 'ispe' may
    // be missing, 0 x 0, or any other size, and libheif decodes the picture
    // all the same.
    size_ = structure->shown_size.value_or(
        PageSize{heif_image_handle_get_width(primary_.get()), heif_image_handle_get_height(primary_.get())});
    if (size_.width <= 0 || size_.height <= 0) {
        refusal_ = "neither its coded picture nor its 'ispe' box declares the size of its image";
        return;
    }
    premultiplied_ = structure->premultiplied;
    bytes_per_pixel_ = heif_image_handle_get_luma_bits_per_pixel(primary_.get()) > 8
                           ? held_bytes_per_pixel_beyond_8_bits
                           : held_bytes_per_pixel;
    // libheif allocates a grid's or an overlay's canvas as the file declares it,
    // whatever the image's own size says.
    for (const PageSize& canvas : structure->canvases) {
        const std::string refusal = page_refusal(canvas, held_by(canvas), budget_);
        if (!refusal.empty()) {
            refusal_ = "its image grid or overlay: " + refusal;
            return;
        }
    }
    for (const PageSize& image : {size_, structure->largest_picture})
        held_bytes_ = std::max(held_bytes_, held_by(image));
    for (const PageSize& canvas : structure->canvases)
        held_bytes_ = std::max(held_bytes_, held_by(canvas));
}

std::int64_t HeifImage::held_by(const PageSize& image) const
{
    // A side beyond what the engine takes is refused anyway (and its product may pass 64 bits).
    return std::min<std::int64_t>(image.width, max_image_side + 1)
           * std::min<std::int64_t>(image.height, max_image_side + 1) * bytes_per_pixel_;
}

PixPtr HeifImage::decode(std::string& reason) const
{
    // However the file lies about its sizes, each coded picture is held to
    // what the budget leaves beside the file.
    const CodedPictureLimit limit((budget_.held_bytes - std::int64_t(file_size_)) / bytes_per_pixel_);
    // libheif decodes to planes of RGB, and a grid's canvas is made of them:
    // taken as they are, the copy into the page is the only one, where
    // interleaved samples would cost libheif another pass and 3 bytes a pixel.
    heif_image* decoded = nullptr;
    const heif_error error =
        heif_decode_image(primary_.get(), &decoded, heif_colorspace_RGB, heif_chroma_444, nullptr);
    const std::unique_ptr<heif_image, void (*)(const heif_image*)> image(decoded, heif_image_release);
    if (error.code != heif_error_Ok) {
        reason = limit.refused() ? "its coded picture: "
                                       + page_refusal(*limit.refused(),
                                                      held_by(*limit.refused()) + std::int64_t(file_size_), budget_)
                                 : reason_of(error);
        return nullptr;
    }
    const int width = heif_image_get_width(decoded, heif_channel_R);
    const int height = heif_image_get_height(decoded, heif_channel_R);
    // Its sides were known only from what the file declares.
    if (const std::string refusal = page_refusal({width, height}, 0, budget_); !refusal.empty()) {
        reason = refusal;
        return nullptr;
    }
    const bool alpha = heif_image_has_channel(decoded, heif_channel_Alpha) != 0;
    struct Plane {
        const std::uint8_t* rows = nullptr;
        int stride = 0;
        int shift = 0;  // down to 8 bits, as libheif's own conversion does it
    };
    std::vector<Plane> planes;
    for (const heif_channel channel : {heif_channel_R, heif_channel_G, heif_channel_B, heif_channel_Alpha}) {
        if (channel == heif_channel_Alpha && !alpha)
            break;
        Plane plane;
        plane.rows = heif_image_get_plane_readonly(decoded, channel, &plane.stride);
        plane.shift = heif_image_get_bits_per_pixel_range(decoded, channel) - 8;
        if (!plane.rows || plane.shift < 0 || plane.shift > 8 || heif_image_get_width(decoded, channel) != width
            || heif_image_get_height(decoded, channel) != height)
            return nullptr;
        planes.push_back(plane);
    }
    PixPtr page(width > 0 && height > 0 ? pixCreateNoInit(width, height, 32) : nullptr);
    if (!page)
        return nullptr;
    if (alpha)
        pixSetSpp(page.get(), 4);
    // libheif 1.15 hands premultiplied colours over as they are stored.
    const bool premultiplied = alpha && (heif_image_is_premultiplied_alpha(decoded) || premultiplied_);
    const l_int32 words_per_line = pixGetWpl(page.get());
    for (int row = 0; row < height; ++row) {
        l_uint32* out = pixGetData(page.get()) + std::ptrdiff_t(row) * words_per_line;
        for (int column = 0; column < width; ++column) {
            // Without an alpha plane, the page has 3 samples and its alpha
            // byte is 0, as Leptonica's own pages of colour have it.
            l_uint32 samples[4] = {};
            for (std::size_t plane = 0; plane < planes.size(); ++plane) {
                const std::uint8_t* line = planes[plane].rows + std::ptrdiff_t(row) * planes[plane].stride;
                samples[plane] = planes[plane].shift == 0
                                     ? line[column]
                                     : l_uint32(reinterpret_cast<const std::uint16_t*>(line)[column] >> planes[plane].shift);
            }
            const l_uint32 opacity = samples[3];
            for (int colour = 0; colour < 3 && premultiplied; ++colour)
                samples[colour] = opacity == 0 ? 0 : std::min<l_uint32>(255, (samples[colour] * 255 + opacity / 2) / opacity);
            out[column] = samples[0] << L_RED_SHIFT | samples[1] << L_GREEN_SHIFT | samples[2] << L_BLUE_SHIFT
                          | opacity << L_ALPHA_SHIFT;
        }
    }
    return page;
}

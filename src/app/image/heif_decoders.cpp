/*
 * Gives libheif two decoder plugins, one over libde265 for HEVC and one over dav1d for AV1, which
 * work on the calling thread and refuse a coded picture above a pixel limit. Once the plugins are
 * registered, libheif drives them through their tables: create, push the coded bytes, decode,
 * free. A CodedPictureLimit has to be alive on the thread when a decoder is created, and has to
 * outlive it, since the decoder keeps a pointer to it. Pushing checks the declared sides and drops
 * what follows the first picture; decoding copies that picture's planes into a new heif_image that
 * the caller then owns.
 */
#include "app/image/heif_decoders.h"

#include "app/image/coded_picture_size.h"

#include <dav1d/dav1d.h>
#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The innermost limit alive on this thread, or null. Creating a decoder reads it, so a decoder
// created on another thread would not see it.
thread_local const CodedPictureLimit* current_limit = nullptr;

// Above libheif's own decoders (libde265 and aom 100, dav1d 150).
constexpr int decoder_priority = 1000;

// heif_error carries a bare pointer to its message, so these use string literals, which stay valid
// after the callback returns.
constexpr heif_error success{heif_error_Ok, heif_suberror_Unspecified, "Success"};
constexpr heif_error no_limit{heif_error_Usage_error, heif_suberror_Unspecified,
                              "decoding without a limit on the coded picture"};
constexpr heif_error picture_too_large{heif_error_Memory_allocation_error, heif_suberror_Security_limit_exceeded,
                                       "its coded picture is larger than decoding may hold"};
constexpr heif_error cut_short{heif_error_Decoder_plugin_error, heif_suberror_End_of_data, "the coded data is cut short"};
constexpr heif_error undecodable{heif_error_Decoder_plugin_error, heif_suberror_Unspecified,
                                 "the coded data yields no picture"};
constexpr heif_error out_of_memory{heif_error_Memory_allocation_error, heif_suberror_Unspecified,
                                   "no memory for the decoder"};

// Frees a partly filled image on the early returns of the conversions below; on success they
// release the pointer to the caller instead.
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
using ImagePtr = std::unique_ptr<heif_image, ImageRelease>;

// Adds a plane to `image` and fills it row by row, because the decoder's stride and the one
// libheif chose may differ.
heif_error copy_plane(heif_image* image, heif_channel channel, int width, int height, int bits,
                      const std::uint8_t* rows, std::ptrdiff_t stride)
{
    const heif_error added = heif_image_add_plane(image, channel, width, height, bits);
    if (added.code != heif_error_Ok)
        return added;
    int target_stride = 0;
    std::uint8_t* target = heif_image_get_plane(image, channel, &target_stride);
    // Samples above 8 bits take two bytes: a row of 100 samples is 100 bytes at 8 bits and 200 at
    // 10. Padding at the end of a row is not copied.
    const std::size_t row_bytes = std::size_t(width) * std::size_t((bits + 7) / 8);
    // The offsets are computed as ptrdiff_t, since row times stride in int could overflow on a
    // large plane.
    for (int row = 0; row < height; ++row)
        std::memcpy(target + std::ptrdiff_t(row) * target_stride, rows + std::ptrdiff_t(row) * stride, row_bytes);
    return success;
}

// The colour description of the coded stream, as libheif's own decoders give
// it: libheif converts to RGB by it where the file has no 'colr' box. A value
// a setter refuses leaves its default, as theirs do when not decoding strictly.
void describe_colours(heif_image* image, int primaries, int transfer, int matrix, bool full_range)
{
    // Without memory for the profile the image simply goes without a colour description; the
    // decoding does not fail for it.
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    if (!nclx)
        return;
    heif_nclx_color_profile_set_color_primaries(nclx, std::uint16_t(primaries));
    heif_nclx_color_profile_set_transfer_characteristics(nclx, std::uint16_t(transfer));
    heif_nclx_color_profile_set_matrix_coefficients(nclx, std::uint16_t(matrix));
    nclx->full_range_flag = full_range;
    // The image takes its own copy, so the profile allocated here is still ours to free.
    heif_image_set_nclx_color_profile(image, nclx);
    heif_nclx_color_profile_free(nclx);
}

// ---------------------------------------------------------------- HEVC

struct HevcDecoder {
    // Owned; hevc_free_decoder gives it back.
    de265_decoder_context* context = nullptr;
    // Borrowed from the thread's current limit at creation, not owned.
    const CodedPictureLimit* limit = nullptr;
    int pictures = 0;  // begun in the data pushed so far
};

heif_error hevc_new_decoder(void** decoder)
{
    // Refusing here means that no decoder of this kind exists without a limit, so the push can use
    // the pointer unchecked.
    if (!current_limit)
        return no_limit;
    // The unique_ptr frees the struct if libde265 yields no context; after release() it belongs to
    // libheif until hevc_free_decoder.
    auto hevc = std::make_unique<HevcDecoder>();
    hevc->limit = current_limit;
    // No de265_start_worker_threads: without workers libde265 decodes every
    // slice on the thread that calls de265_decode.
    hevc->context = de265_new_decoder();
    if (!hevc->context)
        return out_of_memory;
    *decoder = hevc.release();
    return success;
}

void hevc_free_decoder(void* decoder)
{
    auto* hevc = static_cast<HevcDecoder*>(decoder);
    de265_free_decoder(hevc->context);
    delete hevc;
}

// libheif hands over the parameter sets and the image's data as NAL units,
// each after its length in 4 bytes. Each parameter set is held to the limit
// before libde265 sees it, and what follows the first picture is left out:
// an image item holds one, and libde265 would decode and keep them all.
heif_error hevc_push_data(void* decoder, const void* data, std::size_t size)
{
    auto* hevc = static_cast<HevcDecoder*>(decoder);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The count lives in the decoder, so once a second picture has begun, later pushes take
    // nothing more and still succeed.
    for (std::size_t at = 0; at < size && hevc->pictures <= 1;) {
        // Comparing with what is left, rather than adding to `at`, keeps a huge declared length
        // from wrapping past the check.
        if (size - at < 4)
            return cut_short;
        // Big-endian: the bytes 00 00 01 2C give 300.
        const std::size_t length = std::size_t(bytes[at]) << 24 | std::size_t(bytes[at + 1]) << 16
                                   | std::size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        at += 4;
        // de265_push_NAL takes its length as an int, hence the second bound.
        if (length > size - at || length > std::size_t(INT_MAX))
            return cut_short;
        const std::uint8_t* nal = bytes + at;
        at += length;
        if (length < 2)
            continue;  // not even a NAL unit header, which libde265 would read all the same
        // The type is the six bits below the top bit of the first byte: 0x42 gives 33, a sequence
        // parameter set.
        const int type = (nal[0] >> 1) & 0x3F;
        if (type == 33) {
            const std::optional<PageSize> sides = hevc_sequence_size(nal, length);
            if (!sides)
                return cut_short;
            if (!hevc->limit->allows(*sides))
                return picture_too_large;
        }
        // A slice that begins a picture: first_slice_segment_in_pic_flag.
        if (type < 32 && length >= 3 && (nal[2] & 0x80) && ++hevc->pictures > 1)
            break;
        // Reached by parameter sets and other non-slice units, and by the slices of the first
        // picture. The slice that raises the count to 2 has left the loop before this.
        de265_push_NAL(hevc->context, nal, int(length), 0, nullptr);
    }
    return success;
}

// Copies the picture into a new libheif image, so that libde265's buffers can be released as soon
// as this returns.
heif_error heif_image_of(const de265_image* picture, heif_image** out)
{
    const de265_chroma chroma = de265_get_chroma_format(picture);
    const bool mono = chroma == de265_chroma_mono;
    heif_image* created = nullptr;
    // libde265's chroma formats are numbered as libheif's.
    const heif_error error = heif_image_create(de265_get_image_width(picture, 0), de265_get_image_height(picture, 0),
                                               mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
                                               heif_chroma(chroma), &created);
    if (error.code != heif_error_Ok)
        return error;
    ImagePtr image(created);
    // One depth, the luma's, describes the whole image; a chroma plane of another depth is refused
    // in the loop.
    const int bits = de265_get_bits_per_pixel(picture, 0);
    const heif_channel channels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int plane = 0; plane < (mono ? 1 : 3); ++plane) {
        int stride = 0;
        const std::uint8_t* rows = de265_get_image_plane(picture, plane, &stride);
        const int width = de265_get_image_width(picture, plane);
        const int height = de265_get_image_height(picture, plane);
        // Checked before the copy, which would otherwise read through a null pointer or with the
        // wrong sample size.
        if (de265_get_bits_per_pixel(picture, plane) != bits || width <= 0 || height <= 0 || !rows)
            return undecodable;
        const heif_error copied = copy_plane(image.get(), channels[plane], width, height, bits, rows, stride);
        if (copied.code != heif_error_Ok)
            return copied;
    }
    describe_colours(image.get(), de265_get_image_colour_primaries(picture),
                     de265_get_image_transfer_characteristics(picture), de265_get_image_matrix_coefficients(picture),
                     de265_get_image_full_range_flag(picture) != 0);
    *out = image.release();
    return success;
}

heif_error hevc_decode_image(void* decoder, heif_image** out)
{
    auto* hevc = static_cast<HevcDecoder*>(decoder);
    // Tells libde265 that no more data comes, so that it puts out the picture instead of holding
    // it back for reordering.
    de265_flush_data(hevc->context);
    // de265_decode sets `more` while work remains. The loop ends at the first picture, at an error
    // or when nothing is left; the last two yield no image.
    for (int more = 1; more;) {
        more = 0;
        if (de265_decode(hevc->context, &more) != DE265_OK)
            break;
        if (const de265_image* picture = de265_get_next_picture(hevc->context)) {
            // The picture is still libde265's, so it is converted before its release, and it is
            // released even when the conversion fails.
            const heif_error converted = heif_image_of(picture, out);
            de265_release_next_picture(hevc->context);
            return converted;
        }
    }
    return undecodable;
}

// ---------------------------------------------------------------- AV1

struct Av1Decoder {
    Dav1dContext* context = nullptr;
    const CodedPictureLimit* limit = nullptr;
    // The coded bytes between push and decode. Zeroed at first, so that the unref in the push or
    // the free has nothing to release.
    Dav1dData data{};
};

// The bytes of `data`, a sequence of OBUs with their sizes, up to where a
// second frame begins: an image item holds one frame, and dav1d would decode
// any others too, keeping up to eight of them as references.
std::size_t first_frame_bytes(const std::uint8_t* data, std::size_t size)
{
    // A frame header with separate tile groups counts once, as tile groups have a type of their
    // own; a frame OBU holds both. So 0x32, type 6 with a size field, counts as a frame.
    constexpr int frame_header = 3;
    constexpr int frame = 6;
    int frames = 0;
    for (std::size_t at = 0; at < size;) {
        const std::uint8_t header = data[at];
        const int type = (header >> 3) & 0xF;
        std::size_t header_size = header & 0x04 ? 2 : 1;  // obu_extension_flag
        if (size - at < header_size)
            return size;
        // An OBU without a size field runs to the end of the data.
        std::size_t payload = size - at - header_size;
        if (header & 0x02) {  // obu_has_size_field: leb128
            std::uint64_t value = 0;
            int length = 0;
            for (;; ++length) {
                if (length == 8 || at + header_size + std::size_t(length) >= size)
                    return size;  // for dav1d to refuse
                const std::uint8_t byte = data[at + header_size + std::size_t(length)];
                // Seven bits a byte, lowest first: AC 02 gives 0x2C + (2 << 7) = 300.
                value |= std::uint64_t(byte & 0x7F) << (7 * length);
                if (!(byte & 0x80))
                    break;
            }
            header_size += std::size_t(length) + 1;
            // The size field was just read within the data, so this subtraction cannot wrap. The
            // comparison is made in 64 bits, before the value is narrowed to size_t.
            if (value > size - at - header_size)
                return size;
            payload = std::size_t(value);
        }
        // Returns the start of the second frame's OBU, so its header is left out as well.
        if ((type == frame_header || type == frame) && ++frames > 1)
            return at;
        at += header_size + payload;
    }
    return size;
}

heif_error av1_new_decoder(void** decoder)
{
    if (!current_limit)
        return no_limit;
    auto av1 = std::make_unique<Av1Decoder>();
    av1->limit = current_limit;
    // The defaults fill the whole struct, so they come before the settings below. The frame limit
    // is counted in pixels and clamped to what an unsigned holds.
    Dav1dSettings settings;
    dav1d_default_settings(&settings);
    // One thread and one frame in flight: dav1d then starts no thread at all.
    settings.n_threads = 1;
    settings.max_frame_delay = 1;
    // Checked on each frame header, before the frame is allocated.
    settings.frame_size_limit = unsigned(std::min<std::int64_t>(current_limit->pixels(), UINT_MAX));
    // For a layered stream dav1d then puts out the highest spatial layer alone instead of a
    // picture for each layer.
    settings.all_layers = 0;
    settings.logger.callback = nullptr;  // it would write to standard error
    if (dav1d_open(&av1->context, &settings) != 0)
        return out_of_memory;
    *decoder = av1.release();
    return success;
}

void av1_free_decoder(void* decoder)
{
    auto* av1 = static_cast<Av1Decoder*>(decoder);
    // Releases bytes that were pushed but that dav1d has not taken; there may be none.
    dav1d_data_unref(&av1->data);
    dav1d_close(&av1->context);
    delete av1;
}

// Keeps a copy of the first frame's bytes for av1_decode_image. Unlike the HEVC push, a later call
// replaces the earlier data instead of adding to it.
heif_error av1_push_data(void* decoder, const void* data, std::size_t size)
{
    auto* av1 = static_cast<Av1Decoder*>(decoder);
    const std::size_t kept = first_frame_bytes(static_cast<const std::uint8_t*>(data), size);
    // Zero comes from empty data alone, as a second frame cannot begin at offset 0.
    if (kept == 0)
        return cut_short;
    // Held to the limit before dav1d sees it, as its own limit on the frame
    // would refuse it without telling the sides.
    const std::optional<PageSize> sides = av1_sequence_size({static_cast<const std::uint8_t*>(data), kept});
    // Data without a readable sequence header passes here; the frame size limit set on the context
    // still applies to it.
    if (sides && !av1->limit->allows(*sides))
        return picture_too_large;
    dav1d_data_unref(&av1->data);
    std::uint8_t* copy = dav1d_data_create(&av1->data, kept);
    if (!copy)
        return out_of_memory;
    std::memcpy(copy, data, kept);
    return success;
}

// Drops the reference to the pixels without deleting the struct, which lives on the stack of
// av1_decode_image.
struct PictureRelease {
    void operator()(Dav1dPicture* picture) const { dav1d_picture_unref(picture); }
};

heif_error heif_image_of(const Dav1dPicture& picture, heif_image** out)
{
    heif_chroma chroma = heif_chroma_420;
    switch (picture.p.layout) {
    case DAV1D_PIXEL_LAYOUT_I400: chroma = heif_chroma_monochrome; break;
    case DAV1D_PIXEL_LAYOUT_I420: chroma = heif_chroma_420; break;
    case DAV1D_PIXEL_LAYOUT_I422: chroma = heif_chroma_422; break;
    case DAV1D_PIXEL_LAYOUT_I444: chroma = heif_chroma_444; break;
    default: return undecodable;
    }
    const bool mono = chroma == heif_chroma_monochrome;
    heif_image* created = nullptr;
    const heif_error error = heif_image_create(picture.p.w, picture.p.h,
                                               mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr, chroma,
                                               &created);
    if (error.code != heif_error_Ok)
        return error;
    ImagePtr image(created);
    const heif_channel channels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int plane = 0; plane < (mono ? 1 : 3); ++plane) {
        // 4:2:0 halves the chroma in both directions, 4:2:2 in width alone. Halves round up: a 101
        // x 51 picture has chroma planes of 51 x 26 in 4:2:0 and 51 x 51 in 4:2:2.
        const bool across = plane > 0 && chroma != heif_chroma_444;
        const bool down = plane > 0 && chroma == heif_chroma_420;
        const int width = across ? (picture.p.w + 1) / 2 : picture.p.w;
        const int height = down ? (picture.p.h + 1) / 2 : picture.p.h;
        // dav1d has one stride for luma and one that both chroma planes share.
        const heif_error copied = copy_plane(image.get(), channels[plane], width, height, picture.p.bpc,
                                             static_cast<const std::uint8_t*>(picture.data[plane]),
                                             picture.stride[plane > 0 ? 1 : 0]);
        if (copied.code != heif_error_Ok)
            return copied;
    }
    describe_colours(image.get(), picture.seq_hdr->pri, picture.seq_hdr->trc, picture.seq_hdr->mtrx,
                     picture.seq_hdr->color_range != 0);
    *out = image.release();
    return success;
}

// Alternates between sending data and asking for a picture, as dav1d may take the data in parts or
// want a picture fetched before it takes more.
heif_error av1_decode_image(void* decoder, heif_image** out)
{
    auto* av1 = static_cast<Av1Decoder*>(decoder);
    Dav1dPicture picture{};
    for (bool drained = false;;) {
        const int sent = dav1d_send_data(av1->context, &av1->data);
        if (sent == DAV1D_ERR(ERANGE))
            return picture_too_large;
        // EAGAIN here means that a picture has to be fetched first; the unsent bytes stay in
        // `data` for the next round.
        if (sent < 0 && sent != DAV1D_ERR(EAGAIN))
            return undecodable;
        const int got = dav1d_get_picture(av1->context, &picture);
        if (got == 0)
            break;
        // EAGAIN here asks for more data. After all bytes are taken one more round is allowed; a
        // second EAGAIN then means that no picture will come.
        if (got != DAV1D_ERR(EAGAIN) || drained)
            return got == DAV1D_ERR(ERANGE) ? picture_too_large : undecodable;
        drained = av1->data.sz == 0;
    }
    // Holds the reference until the planes and the sequence header's colour values have been
    // copied.
    const std::unique_ptr<Dav1dPicture, PictureRelease> held(&picture);
    return heif_image_of(picture, out);
}

// Zero tells libheif that the format is not supported. The callback has no user data, so the
// format is a template argument and each one gets its own function.
template <heif_compression_format format>
int decodes(heif_compression_format asked)
{
    return asked == format ? decoder_priority : 0;
}

constexpr heif_decoder_plugin decoder_plugin(const char* (*name)(), int (*supports)(heif_compression_format),
                                             heif_error (*create)(void**), void (*destroy)(void*),
                                             heif_error (*push)(void*, const void*, std::size_t),
                                             heif_error (*decode)(void*, heif_image**), const char* id)
{
    return {.plugin_api_version = 3,
            .get_plugin_name = name,
            .init_plugin = nullptr,
            .deinit_plugin = nullptr,
            .does_support_format = supports,
            .new_decoder = create,
            .free_decoder = destroy,
            .push_data = push,
            .decode_image = decode,
            .set_strict_decoding = nullptr,
            .id_name = id};
}

// Registered by address, so the tables have static storage and outlast the contexts that use them.
const heif_decoder_plugin hevc_decoder = decoder_plugin(
    [] { return "libde265 HEVC decoder on the calling thread"; }, decodes<heif_compression_HEVC>, hevc_new_decoder,
    hevc_free_decoder, hevc_push_data, hevc_decode_image, "libde265-calling-thread");
const heif_decoder_plugin av1_decoder =
    decoder_plugin([] { return "dav1d AV1 decoder on the calling thread"; }, decodes<heif_compression_AV1>,
                   av1_new_decoder, av1_free_decoder, av1_push_data, av1_decode_image, "dav1d-calling-thread");

}  // namespace

// Call this before decoding with `context`. Zero decoding threads keeps libheif on the caller's
// thread, where current_limit is set; on a thread of its own a new decoder would find none and be
// refused.
void use_calling_thread_decoders(heif_context* context)
{
    heif_register_decoder(context, &hevc_decoder);
    heif_register_decoder(context, &av1_decoder);
    // libheif's own default decodes a grid's tiles on 4 threads at once.
    heif_context_set_max_decoding_threads(context, 0);
}

// Saves the limit in force before replacing it, so limits nest. They have to end on the same
// thread, in the reverse order of their creation.
CodedPictureLimit::CodedPictureLimit(std::int64_t pixels) : pixels_(pixels), outer_(current_limit)
{
    current_limit = this;
}

bool CodedPictureLimit::allows(const PageSize& sides) const
{
    // Sides of up to 32 bits each: their product may pass 63.
    const auto area = [](const PageSize& picture) {
        // Each side is clamped to 2^31 - 1, so the product stays below 2^62.
        return std::min<std::int64_t>(picture.width, INT32_MAX) * std::min<std::int64_t>(picture.height, INT32_MAX);
    };
    // The limit itself is allowed: 100 x 100 passes a limit of 10000 pixels, 101 x 100 does not.
    if (area(sides) <= pixels_)
        return true;
    // Keeps the largest picture refused so far; one of equal area does not replace it.
    if (!refused_ || area(*refused_) < area(sides))
        refused_ = sides;
    return false;
}

CodedPictureLimit::~CodedPictureLimit()
{
    current_limit = outer_;
}

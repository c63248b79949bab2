#include "app/image/webp_container.h"

#include "app/image/pix_ptr.h"

#include <leptonica/allheaders.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>

namespace {

struct DemuxerDeleter {
    void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};
using Demuxer = std::unique_ptr<WebPDemuxer, DemuxerDeleter>;

// Refuses, unlike a decoder, a container whose chunks run past the end of the
// file or past the RIFF size, and frames that leave the canvas.
Demuxer demuxed(const std::uint8_t* data, std::size_t size)
{
    const WebPData whole{data, size};
    return Demuxer(WebPDemux(&whole));
}

PageSize canvas_of(const WebPDemuxer* demuxer)
{
    return {WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_WIDTH), WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_HEIGHT)};
}

bool animated(const WebPDemuxer* demuxer)
{
    return (WebPDemuxGetI(demuxer, WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG) != 0;
}

class FirstFrame {
public:
    explicit FirstFrame(const WebPDemuxer* demuxer) : found_(WebPDemuxGetFrame(demuxer, 1, &frame_) != 0) {}
    ~FirstFrame() { WebPDemuxReleaseIterator(&frame_); }
    FirstFrame(const FirstFrame&) = delete;
    FirstFrame& operator=(const FirstFrame&) = delete;

    const WebPIterator* get() const { return found_ ? &frame_ : nullptr; }

private:
    WebPIterator frame_{};
    bool found_;
};

// An animation's first frame as a viewer shows it: on a transparent canvas,
// at its place there, with nothing to blend with or to dispose of before it.
Pix* first_frame(const WebPDemuxer* demuxer)
{
    const FirstFrame first(demuxer);
    const WebPIterator* frame = first.get();
    if (!frame)
        return nullptr;
    const PageSize canvas = canvas_of(demuxer);
    PixPtr page(pixCreate(canvas.width, canvas.height, 32));  // cleared: transparent black
    WebPDecoderConfig config;
    if (!page || !WebPInitDecoderConfig(&config))
        return nullptr;
    const bool covers_canvas = frame->width == canvas.width && frame->height == canvas.height;
    pixSetSpp(page.get(), frame->has_alpha || !covers_canvas ? 4 : 3);
    pixSetInputFormat(page.get(), IFF_WEBP);
    // Decoded straight into the page, as Leptonica decodes a still image.
    const std::size_t stride = std::size_t(pixGetWpl(page.get())) * 4;
    const std::size_t offset = std::size_t(frame->y_offset) * stride + std::size_t(frame->x_offset) * 4;
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = reinterpret_cast<std::uint8_t*>(pixGetData(page.get())) + offset;
    config.output.u.RGBA.stride = int(stride);
    config.output.u.RGBA.size = stride * std::size_t(canvas.height) - offset;
    const VP8StatusCode status = WebPDecode(frame->fragment.bytes, frame->fragment.size, &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        return nullptr;
    // libwebp writes red, green, blue and alpha in that order, bytes; Leptonica
    // holds a pixel in a word with red in its top byte.
    pixEndianByteSwap(page.get());
    return page.release();
}

}  // namespace

std::optional<WebpLayout> webp_layout(const std::uint8_t* data, std::size_t size)
{
    const Demuxer demuxer = demuxed(data, size);
    WebPBitstreamFeatures features;
    PageSize canvas;
    std::int64_t frame_pixels = 0;
    bool alpha = false;
    if (demuxer) {
        const FirstFrame first(demuxer.get());
        const WebPIterator* frame = first.get();
        if (!frame || WebPGetFeatures(frame->fragment.bytes, frame->fragment.size, &features) != VP8_STATUS_OK)
            return std::nullopt;
        canvas = canvas_of(demuxer.get());
        frame_pixels = std::int64_t(frame->width) * frame->height;
        alpha = frame->has_alpha;
    } else {
        // A chunk after the image that lies about its size (an EXIF chunk
        // declaring 2 GB, or 6 bytes short) fails the demuxer but not the
        // decoder, which stops at the image: a still image is read as the
        // decoder reads it, Leptonica's way.
        // A file shorter than its RIFF header declares is cut short, whatever
        // the decoder would make of its first bytes.
        const auto riff_size = [&] {
            return std::uint64_t(data[4]) | std::uint64_t(data[5]) << 8 | std::uint64_t(data[6]) << 16
                   | std::uint64_t(data[7]) << 24;
        };
        if (size < 12 || riff_size() > size - 8 || WebPGetFeatures(data, size, &features) != VP8_STATUS_OK
            || features.has_animation)
            return std::nullopt;
        canvas = {features.width, features.height};
        frame_pixels = canvas.width * canvas.height;
        alpha = features.has_alpha;
    }
    // libwebp decodes a lossless frame into a plane of 4 bytes a pixel of its
    // own before it converts it into the page; a lossy frame's alpha goes into
    // a plane of a byte a pixel, through one of 4 bytes when it is compressed
    // without loss (vp8l_dec.c, alpha_dec.c).
    const std::int64_t planes = features.format == 2 ? 4 * frame_pixels : alpha ? 5 * frame_pixels : 0;
    return WebpLayout{canvas, page_bytes(canvas.width, canvas.height, 32) + planes};
}

std::span<const std::uint8_t> webp_exif(const std::uint8_t* data, std::size_t size)
{
    const Demuxer demuxer = demuxed(data, size);
    WebPChunkIterator chunk{};
    if (!demuxer || !WebPDemuxGetChunk(demuxer.get(), "EXIF", 1, &chunk))
        return {};
    // The chunk's data lie in `data`, not in the demuxer.
    const std::span<const std::uint8_t> exif(chunk.chunk.bytes, chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
    return exif;
}

Pix* read_webp_page(const std::uint8_t* data, std::size_t size)
{
    // Where the demuxer refuses the container, webp_layout has found a still
    // image that the decoder reads.
    const Demuxer demuxer = demuxed(data, size);
    return demuxer && animated(demuxer.get()) ? first_frame(demuxer.get()) : pixReadMemWebP(data, size);
}

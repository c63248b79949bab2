#include "webp_files.h"

#include "test_support.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <memory>
#include <stdexcept>

namespace {

void require(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(what);
}

struct MuxDeleter {
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};
using Mux = std::unique_ptr<WebPMux, MuxDeleter>;

WebPData data_of(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

QByteArray assembled(WebPMux* mux)
{
    WebPData out{};
    require(WebPMuxAssemble(mux, &out) == WEBP_MUX_OK, "libwebp cannot assemble the container");
    const QByteArray bytes(reinterpret_cast<const char*>(out.bytes), qsizetype(out.size));
    WebPDataClear(&out);
    return bytes;
}

}  // namespace

QByteArray webp_of(const QImage& image, bool lossless)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    std::uint8_t* out = nullptr;
    const std::size_t size = lossless
                                 ? WebPEncodeLosslessRGBA(rgba.constBits(), rgba.width(), rgba.height(),
                                                          int(rgba.bytesPerLine()), &out)
                                 : WebPEncodeRGBA(rgba.constBits(), rgba.width(), rgba.height(),
                                                  int(rgba.bytesPerLine()), 90, &out);
    require(size > 0, "libwebp cannot encode the image");
    const QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    WebPFree(out);
    return bytes;
}

QByteArray with_webp_exif(const QByteArray& webp, const QByteArray& exif)
{
    return with_webp_chunk(webp, "EXIF", exif);
}

QByteArray with_webp_chunk(const QByteArray& webp, const char* fourcc, const QByteArray& data)
{
    const WebPData image = data_of(webp);
    const Mux mux(WebPMuxCreate(&image, 0));
    const WebPData chunk = data_of(data);
    require(mux && WebPMuxSetChunk(mux.get(), fourcc, &chunk, 0) == WEBP_MUX_OK, "libwebp cannot add the chunk");
    return assembled(mux.get());
}

QByteArray with_webp_chunk_size(QByteArray webp, const char* fourcc, quint32 size)
{
    const qsizetype chunk = webp.indexOf(fourcc, 12);
    require(chunk >= 0, "no such chunk");
    put_little_endian(webp, chunk + 4, size);
    return webp;
}

QByteArray animated_webp(QSize canvas, const std::vector<WebpFrame>& frames)
{
    const Mux mux(WebPMuxNew());
    require(mux && WebPMuxSetCanvasSize(mux.get(), canvas.width(), canvas.height()) == WEBP_MUX_OK,
            "libwebp cannot set the canvas");
    const WebPMuxAnimParams looping{0xFFFFFFFF, 0};
    require(WebPMuxSetAnimationParams(mux.get(), &looping) == WEBP_MUX_OK, "libwebp cannot make an animation");
    for (const WebpFrame& frame : frames) {
        const QByteArray still = webp_of(frame.image);
        WebPMuxFrameInfo info{};
        info.bitstream = data_of(still);
        info.x_offset = frame.offset.x();
        info.y_offset = frame.offset.y();
        info.duration = 100;
        info.id = WEBP_CHUNK_ANMF;
        info.dispose_method = WEBP_MUX_DISPOSE_NONE;
        info.blend_method = WEBP_MUX_BLEND;
        require(WebPMuxPushFrame(mux.get(), &info, 1) == WEBP_MUX_OK, "libwebp cannot add a frame");
    }
    return assembled(mux.get());
}

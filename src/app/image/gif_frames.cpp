#include "app/image/gif_frames.h"

#include <leptonica/allheaders.h>

// Leptonica reads a GIF's header by decoding all of it, and giflib allocates
// every frame at the size the frame itself declares (up to 65535 x 65535 bytes)
// before it looks at the data: a few bytes can ask for gigabytes. Hence this
// walk over the block structure, before anything is decoded.
GifFrames gif_frames(const std::uint8_t* data, std::size_t size)
{
    GifFrames frames;
    std::size_t at = 13;  // signature and logical screen descriptor
    const auto colour_table = [](std::uint8_t flags) {
        return flags & 0x80 ? std::size_t(3) << ((flags & 7) + 1) : 0;
    };
    const auto skip_sub_blocks = [&] {
        while (at < size && data[at] != 0)
            at += std::size_t(data[at]) + 1;
        ++at;
    };
    if (size < at)
        return frames;
    bool seen_graphic_control = false;
    const int global_colours = data[10] & 0x80 ? 2 << (data[10] & 7) : 0;
    at += colour_table(data[10]);
    while (at < size) {
        const std::uint8_t introducer = data[at++];
        if (introducer == 0x2C) {  // image descriptor
            if (size - at < 9)
                break;
            const PageSize frame{data[at + 4] | data[at + 5] << 8, data[at + 6] | data[at + 7] << 8};
            const std::uint8_t flags = data[at + 8];
            if (frames.count++ == 0) {
                frames.first = frame;
                // Leptonica's page takes the fewest bits that its colours need.
                const int colours = flags & 0x80 ? 2 << (flags & 7) : global_colours;
                const int depth = colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
                frames.held_bytes += page_bytes(frame.width, frame.height, depth);
            }
            frames.held_bytes += frame.width * frame.height;
            at += 9 + colour_table(flags) + 1;  // and the LZW code size
            skip_sub_blocks();
        } else if (introducer == 0x21) {  // extension: its label, then sub-blocks
            // giflib hands the first frame the extensions before it, and its
            // transparency is that of the first graphic control among them
            // (DGifSavedExtensionToGCB).
            const bool graphic_control = at + 5 < size && data[at] == 0xF9 && data[at + 1] >= 4;
            if (graphic_control && frames.count == 0 && !seen_graphic_control) {
                seen_graphic_control = true;
                if (data[at + 2] & 1)
                    frames.transparent_index = data[at + 5];
            }
            ++at;
            skip_sub_blocks();
        } else {
            break;  // the trailer, or something giflib stops at too
        }
    }
    return frames;
}

void mark_transparent_colour(Pix* page, int transparent_index)
{
    if (PIXCMAP* colours = pixGetColormap(page); colours && transparent_index >= 0)
        pixcmapSetAlpha(colours, transparent_index, 0);
}

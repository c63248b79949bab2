#include "app/image/format_refusal.h"

#include <algorithm>
#include <string_view>

namespace {

std::string_view text_of(std::span<const std::uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::uint32_t little_endian(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16
           | std::uint32_t(bytes[at + 3]) << 24;
}

// An XML document whose root is an SVG drawing, as the shared MIME database
// tells one: "<svg" or its document type near the start.
bool is_svg(std::string_view head)
{
    if (head.starts_with("\xEF\xBB\xBF"))
        head.remove_prefix(3);
    const std::size_t markup = head.find_first_not_of(" \t\r\n");
    if (markup == std::string_view::npos || head[markup] != '<')
        return false;
    return head.find("<svg") != std::string_view::npos || head.find("<!DOCTYPE svg") != std::string_view::npos;
}

// Leptonica 1.82 decodes only a BMP of uncompressed pixels (bmpio.c); the
// compression is told by a header of 40 bytes or more, not by OS/2's of 12.
std::string bmp_refusal(std::span<const std::uint8_t> head)
{
    if (head.size() < 34 || little_endian(head, 14) < 40)
        return {};
    const std::uint32_t compression = little_endian(head, 30);
    std::string name;
    switch (compression) {
    case 0:
        return {};
    case 1:  // 8 bits a pixel
    case 2:  // 4 bits a pixel
        name = "RLE";
        break;
    case 3:
    case 6:  // with an alpha mask
        name = "bit-field";
        break;
    case 4:
        name = "JPEG";
        break;
    case 5:
        name = "PNG";
        break;
    default:
        return "a BMP with compression number " + std::to_string(compression) + ", which cannot be decoded";
    }
    return "a BMP with " + name + " compression, which cannot be decoded";
}

// Whether the XML document `text` has a root element named svg (with a
// namespace prefix or none): its prolog (declaration, comments, processing
// instructions, the document type) is walked to the first element. A
// document type names the root element too.
bool has_svg_root(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    const auto is_svg_name = [](std::string_view name) {
        const std::size_t end = name.find_first_of(" \t\r\n/>[");
        name = name.substr(0, end);
        const std::size_t colon = name.find(':');
        return (colon == std::string_view::npos ? name : name.substr(colon + 1)) == "svg";
    };
    for (;;) {
        const std::size_t markup = text.find_first_not_of(" \t\r\n");
        if (markup == std::string_view::npos || text[markup] != '<')
            return false;
        text.remove_prefix(markup);
        std::size_t end = std::string_view::npos;
        if (text.starts_with("<?")) {
            end = text.find("?>");
            end = end == std::string_view::npos ? end : end + 2;
        } else if (text.starts_with("<!--")) {
            end = text.find("-->");
            end = end == std::string_view::npos ? end : end + 3;
        } else if (text.starts_with("<!DOCTYPE")) {
            std::string_view name = text.substr(9);
            name.remove_prefix(std::min(name.find_first_not_of(" \t\r\n"), name.size()));
            return is_svg_name(name);
        } else {
            return is_svg_name(text.substr(1));
        }
        if (end == std::string_view::npos)
            return false;
        text.remove_prefix(end);
    }
}

}  // namespace

std::string unknown_format_reason(std::span<const std::uint8_t> head)
{
    const std::string_view text = text_of(head);
    if (text.substr(0, format_head_bytes).find("%PDF-") != std::string_view::npos)
        return "a PDF document, not an image";
    if (has_svg_root(text))
        return "an SVG drawing, not a raster image";
    return "its content is not in an image format that can be read";
}

std::string format_refusal(std::span<const std::uint8_t> head)
{
    const std::string_view text = text_of(head);
    if (text.starts_with("%PDF-"))
        return "a PDF document, not an image";
    if (text.starts_with("%!PS"))
        return "a PostScript document, not an image";
    if (text.starts_with("\xFF\x0A") || text.starts_with(std::string_view("\0\0\0\x0CJXL \r\n\x87\n", 12)))
        return "a JPEG XL image, which cannot be decoded";
    if (text.starts_with("BM"))
        return bmp_refusal(head);
    if (is_svg(text))
        return "an SVG drawing, not a raster image";
    return {};
}

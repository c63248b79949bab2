#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// A PNG's chunks, looked at before libpng decodes it. `data` starts with the
// PNG signature.

// Drops the text chunks (tEXt, zTXt, iTXt) in place and returns the size
// left; nothing when a chunk runs past the end of the data or no IEND closes
// it.
std::optional<std::size_t> drop_png_text(std::uint8_t* data, std::size_t size);

// The data of the eXIf chunk, which the PNG standard puts before the image
// data; empty when there is none before the first IDAT chunk, its checksum is
// wrong, or a chunk before it runs past the end.
std::span<const std::uint8_t> png_exif(const std::uint8_t* data, std::size_t size);

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Drops a PNG's text chunks (tEXt, zTXt, iTXt) in place and returns the size
// left; nothing when a chunk runs past the end of the data or no IEND closes
// it. `data` starts with the PNG signature.
std::optional<std::size_t> drop_png_text(std::uint8_t* data, std::size_t size);

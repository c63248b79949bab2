#pragma once

#include <cstdint>

struct Pix;

// Decodes the page of the TIFF open as `fd` (of `size` bytes) whose directory
// starts at `directory`, reading the file as Leptonica asks for it: only that
// page's directory and data are read, and nothing of the file is changed.
// Null when Leptonica cannot decode it.
Pix* read_tiff_page(int fd, std::uint64_t size, std::uint64_t directory);

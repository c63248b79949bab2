#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// A PNG's chunks, looked at before libpng decodes it. `data` starts with the
// PNG signature.

// A PNG less its text chunks (tEXt, zTXt, iTXt), made in place by moving the
// chunks it keeps together. What is moved is what lies on either side of the
// longest run of chunks kept together, which holds the image data where the
// text is in the header or at the end: the file is read where it lies, and
// only the pages that moving writes to are copied.
class PngWithoutText {
public:
    // Where the chunks up to IEND lie in `data`; nothing when a chunk runs
    // past the end of the data or no IEND closes it. Reads only.
    static std::optional<PngWithoutText> of(const std::uint8_t* data, std::size_t size);

    // The bytes that `join` writes to, from `begin()` to `end()` of the data;
    // those of the longest run among them are left as they are. Nothing is
    // written where the PNG holds no text chunk.
    bool moves() const { return runs_.size() > 1; }
    std::size_t begin() const { return begin_; }
    std::size_t end() const { return end_; }
    // Moves the kept chunks together in `data`, of which [begin(), end()) may
    // be written, and gives the PNG left: a signature, its chunks and IEND.
    std::span<const std::uint8_t> join(std::uint8_t* data) const;

private:
    struct Run {
        std::size_t offset;
        std::size_t size;
    };
    std::vector<Run> runs_;
    std::size_t longest_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

// The data of the eXIf chunk, which the PNG standard puts before the image
// data; empty when there is none before the first IDAT chunk, its checksum is
// wrong, or a chunk before it runs past the end.
std::span<const std::uint8_t> png_exif(const std::uint8_t* data, std::size_t size);

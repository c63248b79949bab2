#pragma once

#include <memory>

struct Pix;

struct PixDeleter {
    void operator()(Pix* pix) const noexcept;
};
// A Leptonica image, destroyed with its owner.
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

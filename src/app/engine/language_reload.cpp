#include "app/engine/language_reload.h"

#include <algorithm>

namespace {

// Below it, a load (0.08 s for English) is a large share of the page's
// reading: the engine's tool takes 0.22 s on a real page of 0.8 megapixels,
// 0.44 s on one of 2 and 1.07 s on one of 7.9, its load included. Snippets and
// lines cut from a book lie far below it.
constexpr std::int64_t big_page_pixels = 2'000'000;

}  // namespace

bool LanguageReload::due_before(std::int64_t pixels) const
{
    return largest_ > 0 && pixels > largest_ && pixels >= big_page_pixels;
}

void LanguageReload::reading(std::int64_t pixels)
{
    largest_ = std::max(largest_, pixels);
}

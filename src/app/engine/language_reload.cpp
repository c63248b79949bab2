#include "app/engine/language_reload.h"

#include <algorithm>

namespace {

// Below it, a load costs as much as reading the page or more: a real page of
// 0.8 megapixels takes the engine 0.22 s, the load included, one of 7.9
// megapixels 1.07 s. Snippets and lines cut from a book lie far below it.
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

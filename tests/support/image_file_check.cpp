#include "image_file_check.h"

#include "app/image/decoding_budget.h"
#include "app/image/image_file.h"

#include <leptonica/allheaders.h>

#include <vector>

namespace {

// Where the words read from each page go, so that the reads are not left out.
volatile l_uint32 page_words_read;

void promise(bool kept, const std::string& what)
{
    if (!kept)
        throw BrokenPromise(what);
}

// A page as the engine will take it: within the limits that opening checked,
// of a depth Leptonica makes, with all of its rows there to be read.
void check_page(Pix* page, const DecodingBudget& budget)
{
    promise(page != nullptr, "a page was handed over as null");
    l_int32 width = 0;
    l_int32 height = 0;
    l_int32 depth = 0;
    pixGetDimensions(page, &width, &height, &depth);
    promise(width > 0 && height > 0, "a page has no pixels");
    promise(width <= max_image_side && height <= max_image_side, "a page is larger than the engine takes");
    promise(std::int64_t(pixGetWpl(page)) * 4 * height <= budget.held_bytes, "a page is over the held budget");
    promise(depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32,
            "a page has a depth of " + std::to_string(depth) + " bits");
    const l_uint32* data = pixGetData(page);
    const l_int32 words_per_line = pixGetWpl(page);
    promise(data != nullptr && words_per_line > 0, "a page has no pixel data");
    // The first and last words of every row: a buffer shorter than the page
    // claims is caught by the address sanitizer here rather than in the engine.
    l_uint32 sum = 0;
    for (l_int32 row = 0; row < height; ++row)
        sum += data[std::size_t(row) * words_per_line] + data[std::size_t(row) * words_per_line + words_per_line - 1];
    page_words_read = sum;
}

}  // namespace

DecodeOutcome open_and_decode(const std::uint8_t* data, std::size_t size, const DecodingBudget& budget)
{
    DecodeOutcome outcome;
    try {
        const ImageFile image = ImageFile::from_bytes(checked_entry_name, std::vector<std::uint8_t>(data, data + size), budget);
        promise(image.page_count() >= 1, "an image opened with no pages");
        image.for_each_page([&](Pix* page) {
            check_page(page, budget);
            ++outcome.pages;
        });
        promise(outcome.pages == image.page_count(), "fewer pages were decoded than the image counts");
    } catch (const std::runtime_error& failure) {
        outcome.failure = failure.what();
        // "Cannot read 'entry' as an image: ...", or "Cannot read page 2 of 'entry' as an image: ...".
        const std::string named = "'" + checked_entry_name + "' as an image: ";
        const std::size_t name_at = outcome.failure.find(named);
        promise(outcome.failure.rfind("Cannot read ", 0) == 0 && name_at != std::string::npos
                    && outcome.failure.size() > name_at + named.size(),
                "a failure without a report naming the entry: " + outcome.failure);
    }
    return outcome;
}

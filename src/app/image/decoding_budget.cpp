#include "app/image/decoding_budget.h"

std::string page_refusal(const PageSize& size, std::int64_t held_bytes, const DecodingBudget& budget)
{
    const std::string pixels = std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels";
    if (size.width > max_image_side || size.height > max_image_side)
        return "the image is " + pixels + ", more than the " + std::to_string(max_image_side)
               + " pixels on a side that the engine can take";
    if (held_bytes > budget.held_bytes)
        return "the image is " + pixels + ": decoding it would hold " + megabytes(held_bytes)
               + " at once, more than the limit of " + megabytes(budget.held_bytes);
    return {};
}

std::int64_t page_bytes(std::int64_t width, std::int64_t height, int depth)
{
    // A header's sides go up to 32 bits each, signed in some formats, and
    // their product at 32 bits a pixel past what 64 bits hold; such a page is
    // refused by its sides anyway.
    constexpr std::int64_t beyond_any_budget = std::int64_t(1) << 60;
    if (width < 0 || height < 0 || width > max_image_side || height > max_image_side)
        return beyond_any_budget;
    return height * ((width * depth + 31) / 32) * 4;
}

int decoded_depth(int bits, int samples)
{
    if (samples >= 2 || bits > 16)
        return 32;
    for (const int depth : {1, 2, 4, 8})
        if (bits <= depth)
            return depth;
    return 16;
}

std::string megabytes(std::int64_t bytes)
{
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

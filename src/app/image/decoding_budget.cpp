#include "app/image/decoding_budget.h"

std::string size_refusal(std::int64_t width, std::int64_t height, const DecodingBudget& budget)
{
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (width > max_image_side || height > max_image_side)
        return "the image is " + size + ", more than the " + std::to_string(max_image_side)
               + " pixels on a side that the engine can take";
    if (width * height > budget.page_pixels)
        return "the image is " + size + ", more than the limit of " + std::to_string(budget.page_pixels) + " pixels";
    return {};
}

std::int64_t page_bytes(std::int64_t width, std::int64_t height, int depth)
{
    // A header's sides go up to 32 bits each, and their product at 32 bits a
    // pixel past what 64 bits hold; such a page is refused by its sides anyway.
    constexpr std::int64_t beyond_any_budget = std::int64_t(1) << 60;
    if (width > max_image_side || height > max_image_side)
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

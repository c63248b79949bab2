#include "app/engine/ocr_language.h"

#include <string_view>
#include <utility>

OcrLanguage::OcrLanguage(std::string language) : text(std::move(language))
{
    std::string_view rest = text;
    while (true) {
        const std::size_t end = rest.find('+');
        const std::string_view code = rest.substr(0, end);
        if (!code.empty() && code.front() != '~')
            codes.emplace_back(code);
        if (end == std::string_view::npos)
            return;
        rest.remove_prefix(end + 1);
    }
}

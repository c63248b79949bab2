#pragma once

#include <string>
#include <vector>

// An OCR language string such as "jpn+eng", and the languages that it asks
// the engine to load, in its order ("~code" asks the engine not to load one).
struct OcrLanguage {
    explicit OcrLanguage(std::string text);

    std::string text;  // as the engine is given it
    std::vector<std::string> codes;
};

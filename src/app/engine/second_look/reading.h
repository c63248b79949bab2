#pragma once

#include <string>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

// What the engine thinks of a reading that it holds, counted over the words
// of its text blocks only: a block that its layout analysis takes for a
// picture carries a stand-in word of its own (one character at confidence 95
// over a whole photo), which is no reading.
struct Reading {
    std::string text;
    int lines = 0;
    int mean_confidence = 0;  // the plain mean over the words, 0 without any
    int characters = 0;
    int sure_characters = 0;  // in words of sure_word_confidence or more
    struct Box {
        int left, top, right, bottom;
    };
    std::vector<Box> words;  // where the words lie

    // What a page held the wrong way reads as: garbage, or nothing.
    bool weak() const;
    // Below every legible page drawn in the tests: a page that another form
    // (larger, flattened, with a margin, without grain) may read better.
    bool doubtful() const;
};

// The reading that `engine` holds, with `text` as its text.
Reading held_reading(tesseract::TessBaseAPI& engine, std::string text);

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
    struct Box {
        int left, top, right, bottom;

        int width() const { return right - left; }
        int height() const { return bottom - top; }
    };
    struct Word {
        Box box;
        int confidence;
        int characters;
        // What the row's own script and word list make of it: its letters,
        // those of them in the script of the row's first language, and
        // whether it is a word of that language's list.
        int letters = 0;
        int own_letters = 0;
        bool known = false;
    };
    // A line as the engine found it, with the straight baseline it fitted:
    // from (x1, y1) to (x2, y2), in page pixels.
    struct Line {
        Box box;
        int x1, y1, x2, y2;
    };

    std::string text;
    int mean_confidence = 0;  // the plain mean over the words, 0 without any
    int characters = 0;
    int sure_characters = 0;  // in words of sure_word_confidence or more
    int letters = 0;          // these four summed over the words, as Word counts them
    int own_letters = 0;
    int lettered_words = 0;   // words with a letter, which a word list may know
    int known_words = 0;
    std::vector<Word> words;  // line by line, each line's left to right
    std::vector<Line> lines;  // the engine's own text lines, in its order

    // What a page held the wrong way reads as: garbage, or nothing.
    bool weak() const;
    // Below every legible page drawn in the tests: a page that another form
    // (larger, flattened, with a margin, without grain) may read better.
    bool doubtful() const;
    // Neither weak nor doubtful.
    bool sure() const { return !doubtful(); }
    // Garbage, as a page the wrong way up reads: weak, far below a legible
    // page's confidence, with few sure characters.
    bool garbage() const;

    // The words of this reading whose middles lie in `region`, counted as a
    // reading of their own (without text or lines): what the first reading
    // made of the part of the page that a sample reads again.
    Reading within(const Box& region) const;
};

// A word counts as sure from this confidence on.
inline constexpr int sure_word_confidence = 60;

// The reading that `engine` holds, with `text` as its text; its letters and
// words judged by the first language that the engine loaded.
Reading held_reading(tesseract::TessBaseAPI& engine, std::string text);

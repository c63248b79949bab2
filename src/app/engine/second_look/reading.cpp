#include "app/engine/second_look/reading.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>
#include <string_view>

namespace {

// From pages drawn in Latin, Cyrillic, Devanagari, Hebrew, Gujarati, Thaana,
// Korean, Chinese and Japanese, upright and held the wrong way:
// - legible readings have a mean word confidence of 90 to 95, with 95 to
//   100 % of their characters in words of confidence 60 or more; garbage (a
//   page read upside down, vertical columns read as rows, Korean lines lost
//   by the layout analysis) has 20 to 50, or 2 to 75 % of its characters in
//   such words;
// - between them lie pages that read with gaps or a few words wrong: text of
//   9 pixels at 77 and 78, a curled book page at 80, 10-pixel Devanagari and
//   12-pixel Japanese at 83 and 84; a bar chart's few labels read at 80.
constexpr int sure_word_confidence = 60;
constexpr int weak_mean_confidence = 70;
constexpr double weak_sure_share = 0.8;
constexpr int doubtful_mean_confidence = 88;
constexpr double doubtful_sure_share = 0.9;

int utf8_characters(std::string_view text)
{
    int count = 0;
    for (const char byte : text)
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return count;
}

}  // namespace

bool Reading::weak() const
{
    return mean_confidence < weak_mean_confidence || sure_characters < weak_sure_share * characters;
}

bool Reading::doubtful() const
{
    return mean_confidence < doubtful_mean_confidence || sure_characters < doubtful_sure_share * characters;
}

Reading held_reading(tesseract::TessBaseAPI& engine, std::string text)
{
    Reading reading;
    reading.text = std::move(text);
    // Counted here rather than asked of the engine (MeanTextConf): on a page
    // where it found no text, the engine takes its recognition for not done
    // and segments the whole page once more (TessBaseAPI::Recognize returns
    // early on an empty page), and its mean counts the stand-in words of
    // pictures.
    const std::unique_ptr<tesseract::ResultIterator> words(engine.GetIterator());
    if (!words)
        return reading;
    int words_counted = 0;
    long confidence_sum = 0;
    do {
        if (!tesseract::PTIsTextType(words->BlockType()))
            continue;
        const std::unique_ptr<char[]> word(words->GetUTF8Text(tesseract::RIL_WORD));
        if (!word)
            continue;
        const int characters = utf8_characters(word.get());
        const int confidence = static_cast<int>(words->Confidence(tesseract::RIL_WORD));
        reading.characters += characters;
        if (confidence >= sure_word_confidence)
            reading.sure_characters += characters;
        confidence_sum += confidence;
        ++words_counted;
        Reading::Box box{};
        if (!words->BoundingBox(tesseract::RIL_WORD, &box.left, &box.top, &box.right, &box.bottom))
            continue;
        // Words come line by line, in reading order: one whose middle lies
        // below the last one begins a line (asking the engine instead,
        // IsAtBeginningOf, costs a third as much again as the whole walk).
        if (reading.words.empty() || (box.top + box.bottom) / 2 > reading.words.back().bottom)
            ++reading.lines;
        reading.words.push_back(box);
    } while (words->Next(tesseract::RIL_WORD));
    if (words_counted > 0)
        reading.mean_confidence = int(confidence_sum / words_counted);
    return reading;
}

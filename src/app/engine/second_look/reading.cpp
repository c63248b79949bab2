#include "app/engine/second_look/reading.h"

#include "app/engine/language_scripts.h"
#include "app/engine/ocr_language.h"

#include <QList>
#include <QString>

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
// Of 191 real scans and photos, those read right (scans of print at 200 to
// 300 dpi, screenshots) read at 88 to 96 with 94 to 100 % sure; old prints,
// 75-dpi scans, maps and photos of pages at 19 to 87.
constexpr int weak_mean_confidence = 70;
constexpr double weak_sure_share = 0.8;
constexpr int doubtful_mean_confidence = 88;
constexpr double doubtful_sure_share = 0.9;
// Garbage: drawn pages upside down in Latin read at a mean of 29 to 43 with
// 11 to 26 % of their characters sure, a real scan upside down at 39 and
// 21 %. A third of 191 real pages upright read so badly too (old prints,
// tables of characters, 75-dpi scans), which a sample tells apart.
constexpr int garbage_mean_confidence = 50;
constexpr double garbage_sure_share = 0.35;

int utf8_characters(std::string_view text)
{
    int count = 0;
    for (const char byte : text)
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return count;
}

// Sums words into a reading's counts, and its mean at the end.
class Tally {
public:
    void add(Reading& reading, const Reading::Word& word)
    {
        reading.characters += word.characters;
        if (word.confidence >= sure_word_confidence)
            reading.sure_characters += word.characters;
        reading.letters += word.letters;
        reading.own_letters += word.own_letters;
        reading.lettered_words += word.letters > 0;
        reading.known_words += word.letters > 0 && word.known;
        confidence_sum_ += word.confidence;
        ++words_;
    }
    void close(Reading& reading) const
    {
        if (words_ > 0)
            reading.mean_confidence = int(confidence_sum_ / words_);
    }

private:
    long confidence_sum_ = 0;
    int words_ = 0;
};

// Counts the letters of `word`, read as `text`, by the script of `code`, and
// asks the engine's word list of its first language whether it knows it.
void judge_letters(tesseract::TessBaseAPI& engine, const std::string& code, const char* text, Reading::Word& word)
{
    for (const char32_t character : QString::fromUtf8(text).toUcs4()) {
        const LetterKind kind = letter_kind(code, character);
        word.letters += kind != LetterKind::none;
        word.own_letters += kind == LetterKind::own;
    }
    word.known = word.letters > 0 && engine.IsValidWord(text) != 0;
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

bool Reading::garbage() const
{
    return characters > 0 && mean_confidence < garbage_mean_confidence
           && sure_characters < garbage_sure_share * characters;
}

Reading Reading::within(const Box& region) const
{
    Reading part;
    Tally tally;
    for (const Word& word : words) {
        const int x = (word.box.left + word.box.right) / 2, y = (word.box.top + word.box.bottom) / 2;
        if (x < region.left || x >= region.right || y < region.top || y >= region.bottom)
            continue;
        tally.add(part, word);
        part.words.push_back(word);
    }
    tally.close(part);
    return part;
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
    // Walked left to right, as the page lies: the iterator's own steps put
    // the words of each line in reading order, and cost a tenth of the
    // reading on a page of 2000 words (0.45 s of 7.5), where these cost
    // nothing; neither counts nor places depend on the order.
    using Plain = tesseract::LTRResultIterator;
    // The engine's first language: the row's, or its own in a vertical
    // model's engine ("jpn+jpn_vert"); its word list is the one that
    // IsValidWord asks.
    const OcrLanguage language(engine.GetInitLanguagesAsString());
    const std::string code = language.codes.empty() ? std::string() : language.codes.front();
    // From the page's first word as it lies: the iterator starts at the
    // first in reading order, which on a line of Arabic is its last, so that
    // the words to its left went uncounted (a line of six words counted as
    // one of three letters).
    words->Plain::Begin();
    Tally tally;
    do {
        if (!tesseract::PTIsTextType(words->BlockType()))
            continue;
        const std::unique_ptr<char[]> text(words->Plain::GetUTF8Text(tesseract::RIL_WORD));
        if (!text)
            continue;
        Reading::Word word{{}, static_cast<int>(words->Confidence(tesseract::RIL_WORD)), utf8_characters(text.get())};
        words->BoundingBox(tesseract::RIL_WORD, &word.box.left, &word.box.top, &word.box.right, &word.box.bottom);
        judge_letters(engine, code, text.get(), word);
        tally.add(reading, word);
        reading.words.push_back(word);
        // The engine's own lines, bent or tilted as they may be: a count
        // from the words' places took 24 curled lines for 8, and 24 lines
        // skewed by 3 degrees for one.
        if (words->Plain::IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
            Reading::Line line{};
            words->BoundingBox(tesseract::RIL_TEXTLINE, &line.box.left, &line.box.top, &line.box.right,
                               &line.box.bottom);
            words->Baseline(tesseract::RIL_TEXTLINE, &line.x1, &line.y1, &line.x2, &line.y2);
            reading.lines.push_back(line);
        }
    } while (words->Plain::Next(tesseract::RIL_WORD));
    tally.close(reading);
    return reading;
}

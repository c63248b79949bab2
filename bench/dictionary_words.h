#pragma once

#include <QString>

#include <map>
#include <memory>

namespace tesseract {
class TessBaseAPI;
}

// How many words of a text the engine's own dictionary knows, for telling
// which of two readings of a page without a ground truth reads better: the
// words are what white space separates, each judged by
// TessBaseAPI::IsValidWord (punctuation around a word is the engine's to
// judge) on an engine loaded with the page's language, whose first language's
// dictionary it asks.
struct WordCount {
    int known = 0;
    int all = 0;
};

class DictionaryWords {
public:
    DictionaryWords();
    ~DictionaryWords();
    DictionaryWords(const DictionaryWords&) = delete;
    DictionaryWords& operator=(const DictionaryWords&) = delete;

    // `language` as the engine takes it ("ita+eng"); an engine for it is
    // loaded the first time it is asked for.
    WordCount count(const QString& text, const QString& language);

private:
    std::map<QString, std::unique_ptr<tesseract::TessBaseAPI>> engines_;
};

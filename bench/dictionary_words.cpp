/*
 * Splits a text at white space and asks a per-language engine about each piece, keeping engines
 * between calls.
 */
#include "dictionary_words.h"

#include <QRegularExpression>
#include <QStringList>

#include <tesseract/baseapi.h>

#include <stdexcept>

DictionaryWords::DictionaryWords() = default;
// Defined here, where TessBaseAPI is complete, because the map's unique_ptr members need that to
// delete their engines.
DictionaryWords::~DictionaryWords() = default;

WordCount DictionaryWords::count(const QString& text, const QString& language)
{
    std::unique_ptr<tesseract::TessBaseAPI>& engine = engines_[language];
    if (!engine) {
        auto loaded = std::make_unique<tesseract::TessBaseAPI>();
        loaded->SetVariable("debug_file", "/dev/null");
        if (loaded->Init(nullptr, language.toUtf8().constData()) != 0)
            throw std::runtime_error("the engine cannot load " + language.toStdString()
                                     + " for counting dictionary words");
        // Stored only after Init succeeds: a failed load leaves the entry null, so the next call
        // tries again.
        engine = std::move(loaded);
    }
    WordCount words;
    static const QRegularExpression white_space(QStringLiteral("\\s+"));
    for (const QString& word : text.split(white_space, Qt::SkipEmptyParts)) {
        ++words.all;
        if (engine->IsValidWord(word.toUtf8().constData()) != 0)
            ++words.known;
    }
    return words;
}

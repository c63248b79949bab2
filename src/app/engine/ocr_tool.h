#pragma once

#include "app/engine/language_reload.h"
#include "app/engine/ocr_language.h"
#include "app/engine/reading_work.h"
#include "app/engine/second_look/second_look.h"

#include <tesseract/baseapi.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ImageFile;

// The one OCR tool: libtesseract, with the trained data of the engine's own data
// folder (its built-in default, or TESSDATA_PREFIX as the engine reads it).
class TesseractTool {
public:
    TesseractTool();
    // The same, with the data folder's `languages` as another process listed
    // them (a run's, for the process that it recognises its entries in).
    explicit TesseractTool(std::vector<std::string> languages);
    TesseractTool(const TesseractTool&) = delete;
    TesseractTool& operator=(const TesseractTool&) = delete;

    // "Tesseract 5.3.0": the engine's name and the version it reports.
    std::string name() const;
    // The languages whose trained data the data folder holds, in the engine's order.
    const std::vector<std::string>& languages() const { return languages_; }

    // The plain text of every page of `image` for an OCR language string such as
    // "jpn+eng", pages joined by one line break, trailing white space trimmed.
    // The engine is initialised at the first call and reused while the language
    // string stays the same. Fails when any language of the string has no trained
    // data, rather than letting the engine carry on with the others, and when
    // the engine fails or runs out of memory on a page, rather than give its
    // empty or partial text.
    std::string recognise(const ImageFile& image, const std::string& ocr_language);
    // Loads the trained data of `ocr_language` now, as recognise does at its
    // first call with it, and fails as that does.
    void load_language(const std::string& ocr_language);
    // The engine's data folder, ending in "/".
    std::string data_folder() { return engine_.GetDatapath(); }

    // Where notes on how a page was read go (a page read scaled), one line
    // each; standard error unless told.
    void send_notes_to(std::function<void(const std::string& note)> note) { note_ = std::move(note); }

    // The second reading of pages whose first reading is weak.
    const SecondLook& second_look() const { return second_look_; }

private:
    void start_engine();
    void load(const std::string& ocr_language);
    // The text of one page, read a second time when the first reading is weak.
    // Fails when the engine fails, and when it ran out of memory on the way,
    // whatever text it would give.
    std::string recognised_page(Pix* page, const std::string& page_name);

    tesseract::TessBaseAPI engine_;
    std::vector<std::string> languages_;
    std::optional<OcrLanguage> loaded_;
    LanguageWork language_work_;
    LanguageReload reload_;
    SecondLook second_look_;
    std::function<void(const std::string& note)> note_;  // none: standard error
};

// The usable OCR tool; none when the engine finds no trained data.
std::unique_ptr<TesseractTool> usable_ocr_tool();

// Languages as the reports list them: "eng, jpn, kor".
std::string joined_languages(const std::vector<std::string>& languages);

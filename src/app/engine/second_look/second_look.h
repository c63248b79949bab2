#pragma once

#include "app/engine/reading_work.h"

#include <tesseract/baseapi.h>

#include <memory>
#include <optional>
#include <string>

struct OcrLanguage;
struct Pix;

// A second reading of a page that the engine itself reads badly: turned (a
// scan fed upside down), at an angle up to 45 degrees (a page on a desk),
// curled (an open book), in uneven light, in text too small or cut to its
// ink, grainy, a line alone or broken into pieces, laid out so that the
// engine's own layout analysis misses its lines (Korean), or, for Japanese,
// Korean and Chinese, set in vertical columns. Each way is tried only where
// the page's own measures point to it, and most first on a band of the page
// a few lines thick, so that the whole page is read again only where the
// band read clearly better; all of it within what the page's budget allows
// (see reading_budget.h). Pages that the engine reads well, and pages
// without lines of text (photos, noise), are left as their first reading
// gave them, at the cost of a look at that reading and at the ink around its
// words.
//
// The engines it needs besides the caller's are made as a look needs them:
// orientation detection's for each judgement of a page that the look's
// memory allowance holds it beside, a row's vertical model at the first
// page that needs it, for as long as this object lives. A missing pack only
// leaves its way out.
class SecondLook {
public:
    SecondLook() = default;
    SecondLook(const SecondLook&) = delete;
    SecondLook& operator=(const SecondLook&) = delete;
    ~SecondLook();

    // `engine` has just read `page` with `ocr_language`, whose work is
    // `language_work`, as `first_text`, meeting words of `words_work`, and
    // still holds that reading. Returns the text of another reading when
    // the first is weak and the other clearly better, and nothing
    // otherwise. Uses `engine` for its readings and leaves it cleared.
    std::optional<std::string> better_reading(tesseract::TessBaseAPI& engine, Pix* page,
                                              const OcrLanguage& ocr_language, std::string first_text,
                                              const LanguageWork& language_work, double words_work);

    // What the second looks have cost: the pages looked at past the first
    // reading's judgement, and the readings made of them, of samples or of
    // whole pages.
    int looks() const { return looks_; }
    int readings() const { return readings_; }

private:
    class Look;

    // Null when the pack is missing; `reader` (the caller's engine) knows the data folder.
    std::unique_ptr<tesseract::TessBaseAPI> orientation_engine(tesseract::TessBaseAPI& reader);
    tesseract::TessBaseAPI* vertical_engine(tesseract::TessBaseAPI& reader, const OcrLanguage& ocr_language);

    bool orientation_missing_ = false;
    std::unique_ptr<tesseract::TessBaseAPI> vertical_;
    std::string vertical_language_;  // the string the vertical engine was asked for, loaded or not
    int looks_ = 0;
    int readings_ = 0;
};

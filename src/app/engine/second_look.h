#pragma once

#include <tesseract/baseapi.h>

#include <memory>
#include <optional>
#include <string>

struct OcrLanguage;
struct Pix;

// A second reading of a page that the engine itself reads badly: turned (a
// scan fed upside down), set at an angle, in uneven light, or Japanese,
// Korean or Chinese set in vertical columns. Pages that the engine reads well
// are left as their first reading gave them, at the cost of a look at that
// reading's confidences.
//
// The engines it needs besides the caller's (orientation detection, a row's
// vertical model) are made at the first page that needs them and live as long
// as this object; a missing pack only leaves its way out.
class SecondLook {
public:
    SecondLook() = default;
    SecondLook(const SecondLook&) = delete;
    SecondLook& operator=(const SecondLook&) = delete;
    ~SecondLook();

    // `engine` has just read `page` with `ocr_language` and still holds that
    // reading. Returns the text of another reading when the first is weak and
    // the other clearly better, and nothing otherwise. Uses `engine` for its
    // readings and leaves it cleared.
    std::optional<std::string> better_reading(tesseract::TessBaseAPI& engine, Pix* page,
                                              const OcrLanguage& ocr_language);

    // How many readings the second looks have made: what they cost.
    int readings() const { return readings_; }

private:
    // Null when the pack is missing; `reader` (the caller's engine) knows the data folder.
    tesseract::TessBaseAPI* orientation_engine(tesseract::TessBaseAPI& reader);
    tesseract::TessBaseAPI* vertical_engine(tesseract::TessBaseAPI& reader, const OcrLanguage& ocr_language);

    std::unique_ptr<tesseract::TessBaseAPI> orientation_;
    bool orientation_tried_ = false;
    std::unique_ptr<tesseract::TessBaseAPI> vertical_;
    std::string vertical_language_;  // the string the vertical engine was asked for, loaded or not
    int readings_ = 0;
};

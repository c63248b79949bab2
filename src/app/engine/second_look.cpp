#include "app/engine/second_look.h"

#include "app/engine/engine_diagnostics.h"
#include "app/engine/language_data.h"
#include "app/engine/ocr_language.h"
#include "app/image/pix_ptr.h"

#include <leptonica/allheaders.h>
#include <tesseract/resultiterator.h>

#include <string_view>

namespace {

// The thresholds, from pages drawn in Latin, Cyrillic, Devanagari, Hebrew,
// Gujarati and Japanese, upright and held the wrong way:
// - legible readings have a mean word confidence of 80 to 95, with 87 to 100 %
//   of their characters in words of confidence 60 or more; garbage (a page
//   read upside down, vertical columns read as rows) has 20 to 50, with 2 to
//   35 % of its characters in such words;
// - a page in uneven light reads at 92 to 95 but loses a third of its text: the
//   engine's global threshold turns its dark side to 46 to 48 % black, where a
//   page in even light is 7 to 15 % black;
// - a page whose lines the engine misses can still read at 94 from the few
//   words it finds (a skewed page, vertical columns): 0 to 38 % of its ink lies
//   in the boxes of its words, against 91 to 100 % on pages read well.
constexpr int weak_mean_confidence = 70;
constexpr int sure_word_confidence = 60;
constexpr double weak_sure_share = 0.8;
constexpr double uneven_light_black_share = 0.3;
constexpr double least_ink_in_words = 0.5;
// A second reading replaces the first only with this many times its sure
// characters, and a few more (a page of shadow read with Sauvola's threshold
// had 1.2 to 1.4 times, a turned page read upright 4 to 10 times), and only if
// it is no weak reading itself: an upright page in a script that orientation
// detection does not know, "turned" all the same, reads as garbage, below both.
constexpr double replacing_sure_ratio = 1.15;
constexpr int replacing_sure_extra = 5;

constexpr const char* otsu = "0";
constexpr const char* sauvola = "2";

// What the engine thinks of a reading it holds.
struct Reading {
    std::string text;
    int mean_confidence = 0;
    int characters = 0;
    int sure_characters = 0;  // in words of sure_word_confidence or more

    bool weak() const
    {
        return mean_confidence < weak_mean_confidence || sure_characters < weak_sure_share * characters;
    }
    bool clearly_better_than(const Reading& other) const
    {
        return !weak() && sure_characters >= replacing_sure_ratio * other.sure_characters + replacing_sure_extra;
    }
};

int utf8_characters(std::string_view text)
{
    int count = 0;
    for (const char byte : text)
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return count;
}

Reading held_reading(tesseract::TessBaseAPI& engine, std::string text)
{
    Reading reading{std::move(text)};
    const std::unique_ptr<tesseract::ResultIterator> words(engine.GetIterator());
    if (!words)
        return reading;
    do {
        const std::unique_ptr<char[]> word(words->GetUTF8Text(tesseract::RIL_WORD));
        if (!word)
            continue;
        const int characters = utf8_characters(word.get());
        reading.characters += characters;
        if (words->Confidence(tesseract::RIL_WORD) >= sure_word_confidence)
            reading.sure_characters += characters;
    } while (words->Next(tesseract::RIL_WORD));
    // Asked only of a reading with words: on a page where the engine found
    // no text, it takes its recognition for not done and segments the whole
    // page once more (TessBaseAPI::Recognize returns early on an empty page).
    if (reading.characters > 0)
        reading.mean_confidence = engine.MeanTextConf();
    return reading;
}

// Where the engine's threshold made the page black, and how much of that its
// words cover.
struct Ink {
    double share = 0;           // of the page
    double in_words_share = 1;  // of the ink
};

Ink held_ink(tesseract::TessBaseAPI& engine)
{
    const PixPtr binary(engine.GetThresholdedImage());
    if (!binary)
        return {};
    const int width = pixGetWidth(binary.get());
    const int height = pixGetHeight(binary.get());
    l_int32 black = 0;
    pixCountPixels(binary.get(), &black, nullptr);
    if (black == 0)
        return {};
    const PixPtr words(pixCreate(width, height, 1));
    if (const std::unique_ptr<tesseract::ResultIterator> word{engine.GetIterator()}) {
        do {
            int left = 0, top = 0, right = 0, bottom = 0;
            if (word->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom))
                pixRasterop(words.get(), left, top, right - left, bottom - top, PIX_SET, nullptr, 0, 0);
        } while (word->Next(tesseract::RIL_WORD));
    }
    pixAnd(words.get(), words.get(), binary.get());
    l_int32 in_words = 0;
    pixCountPixels(words.get(), &in_words, nullptr);
    return {double(black) / (double(width) * height), double(in_words) / black};
}

// Sets the engine's thresholding method for the readings made while it lives.
class Thresholding {
public:
    Thresholding(tesseract::TessBaseAPI& engine, const char* method) : engine_(engine)
    {
        engine_.SetVariable("thresholding_method", method);
    }
    ~Thresholding() { engine_.SetVariable("thresholding_method", otsu); }
    Thresholding(const Thresholding&) = delete;
    Thresholding& operator=(const Thresholding&) = delete;

private:
    tesseract::TessBaseAPI& engine_;
};

Reading read_page(tesseract::TessBaseAPI& engine, Pix* page, const char* method)
{
    const Thresholding thresholding(engine, method);
    engine.SetImage(page);
    const std::unique_ptr<char[]> text(engine.GetUTF8Text());
    Reading reading = held_reading(engine, text ? text.get() : "");
    engine.Clear();
    return reading;
}

std::unique_ptr<tesseract::TessBaseAPI> quiet_engine()
{
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    silence_diagnostics(*engine);
    return engine;
}

// Orientation detection and the vertical models are packs of their own; a
// missing one, or one that cannot be read, leaves the second look without it.
bool has_data(tesseract::TessBaseAPI& engine, const std::string& code)
{
    return language_data_file(engine.GetDatapath(), code).readable();
}

// The row's own code when it has a vertical model: "jpn" for "jpn+eng".
std::string vertical_code(const OcrLanguage& ocr_language)
{
    if (ocr_language.codes.empty())
        return {};
    const std::string& first = ocr_language.codes.front();
    for (const char* code : {"jpn", "kor", "chi_sim", "chi_tra"})
        if (first == code)
            return first;
    return {};
}

// Whether the page's lines run down rather than across: Leptonica's skew score
// of the page turned a quarter beats that of the page itself. Drawn vertical
// Japanese scored 1.14 to 1.38 times higher turned, horizontal Japanese 0.55 to
// 0.62 times.
bool lines_run_down(Pix* page)
{
    const PixPtr binary(pixConvertTo1(page, 128));
    if (!binary)
        return false;
    const PixPtr quarter(pixRotateOrth(binary.get(), 1));
    l_float32 angle = 0, across = 0, down = 0;
    if (!quarter || pixFindSkew(binary.get(), &angle, &across) != 0 || pixFindSkew(quarter.get(), &angle, &down) != 0)
        return false;
    return down > across;
}

// Orientation detection judges a page by its blobs at least 10 pixels high and
// at most twice as long as wide, and gives up below 25 of them ("Too few
// characters", osdetect.cpp: half of min_characters_to_try). Every snippet of a
// few lines that the engine read weakly was such a page: asked all the same,
// the engine loads its orientation data, a tenth of a second, for nothing.
bool orientation_can_judge(Pix* binary)
{
    constexpr int least_blobs = 25;
    constexpr int least_height = 10;
    constexpr int longest_ratio = 2;
    if (!binary)
        return false;
    const std::unique_ptr<Boxa, void (*)(Boxa*)> blobs(pixConnCompBB(binary, 8),
                                                        [](Boxa* boxes) { boxaDestroy(&boxes); });
    if (!blobs)
        return false;
    int judged = 0;
    for (int i = 0; i < boxaGetCount(blobs.get()) && judged < least_blobs; ++i) {
        l_int32 x = 0, y = 0, width = 0, height = 0;
        boxaGetBoxGeometry(blobs.get(), i, &x, &y, &width, &height);
        if (width > 0 && height >= least_height && height <= longest_ratio * width && width <= longest_ratio * height)
            ++judged;
    }
    return judged >= least_blobs;
}

// The clockwise quarter turns that make the page upright, as orientation
// detection reports them.
int upright_quarters(tesseract::TessBaseAPI& orientation, Pix* page)
{
    orientation.SetImage(page);
    int degrees = 0;
    float confidence = 0;
    const bool detected = orientation.DetectOrientationScript(&degrees, &confidence, nullptr, nullptr);
    orientation.Clear();
    // Its degrees are the page's own turn, counter-clockwise.
    return detected ? (4 - degrees / 90 % 4) % 4 : 0;
}

// A thresholded copy of `page` by Sauvola's method, made by the engine without
// reading it: orientation detection finds nothing in a page whose dark side a
// global threshold turned black.
PixPtr sauvola_binary(tesseract::TessBaseAPI& engine, Pix* page)
{
    const Thresholding thresholding(engine, sauvola);
    engine.SetImage(page);
    PixPtr binary(engine.GetThresholdedImage());
    engine.Clear();
    return binary;
}

}  // namespace

SecondLook::~SecondLook() = default;

tesseract::TessBaseAPI* SecondLook::orientation_engine(tesseract::TessBaseAPI& reader)
{
    if (!orientation_tried_) {
        orientation_tried_ = true;
        auto engine = quiet_engine();
        if (has_data(reader, "osd") && engine->Init(nullptr, "osd") == 0) {
            engine->SetPageSegMode(tesseract::PSM_OSD_ONLY);
            orientation_ = std::move(engine);
        }
    }
    return orientation_.get();
}

tesseract::TessBaseAPI* SecondLook::vertical_engine(tesseract::TessBaseAPI& reader, const OcrLanguage& ocr_language)
{
    const std::string code = vertical_code(ocr_language);
    if (code.empty())
        return nullptr;
    // The vertical model with the horizontal one, without English: the
    // English model wins columns of Japanese when it is loaded with them.
    const std::string language = code + "+" + code + "_vert";
    if (language != vertical_language_) {
        vertical_language_ = language;
        vertical_.reset();
        auto engine = quiet_engine();
        if (has_data(reader, code) && has_data(reader, code + "_vert") && engine->Init(nullptr, language.c_str()) == 0) {
            // One block of columns: automatic segmentation lost whole columns
            // of drawn pages that this reads at a CER of 0 to 0.05.
            engine->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK_VERT_TEXT);
            vertical_ = std::move(engine);
        }
    }
    return vertical_.get();
}

std::optional<std::string> SecondLook::better_reading(tesseract::TessBaseAPI& engine, Pix* page,
                                                      const OcrLanguage& ocr_language)
{
    const Reading first = held_reading(engine, {});
    const Ink ink = held_ink(engine);
    // Nothing that the engine's threshold made black: nothing to read again,
    // and straightening a blank page is a skew search for nothing.
    if (ink.share == 0)
        return std::nullopt;
    const bool uneven_light = ink.share > uneven_light_black_share;
    const bool ink_without_text = ink.in_words_share < least_ink_in_words;
    if (!uneven_light && !ink_without_text && !first.weak())
        return std::nullopt;

    // The page as it should lie: turned upright, then straightened (a skew is
    // found along lines, which a quarter turn makes columns).
    PixPtr upright;
    const PixPtr sauvola_page = uneven_light ? sauvola_binary(engine, page) : nullptr;
    const PixPtr judged = sauvola_page ? nullptr : PixPtr(engine.GetThresholdedImage());
    tesseract::TessBaseAPI* const orientation =
        orientation_can_judge(sauvola_page ? sauvola_page.get() : judged.get()) ? orientation_engine(engine) : nullptr;
    if (orientation) {
        const int quarters = upright_quarters(*orientation, sauvola_page ? sauvola_page.get() : page);
        if (quarters != 0)
            upright.reset(pixRotateOrth(page, quarters));
    }
    Pix* const turned = upright ? upright.get() : page;
    PixPtr deskewed(pixFindSkewAndDeskew(turned, 0, nullptr, nullptr));
    // Given back as the same picture when there is no skew to mend.
    if (deskewed.get() == turned)
        deskewed.reset();
    Pix* const straight = deskewed ? deskewed.get() : turned;

    std::optional<Reading> best;
    const auto consider = [&](Reading reading) {
        ++readings_;
        if (reading.clearly_better_than(first) && (!best || reading.sure_characters > best->sure_characters))
            best = std::move(reading);
    };
    if (straight != page)
        consider(read_page(engine, straight, otsu));
    if (uneven_light)
        consider(read_page(engine, straight, sauvola));
    if (!best && !vertical_code(ocr_language).empty() && lines_run_down(straight))
        if (tesseract::TessBaseAPI* vertical = vertical_engine(engine, ocr_language))
            consider(read_page(*vertical, straight, uneven_light ? sauvola : otsu));
    if (!best)
        return std::nullopt;
    return std::move(best->text);
}

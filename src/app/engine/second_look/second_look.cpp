#include "app/engine/second_look/second_look.h"

#include "app/engine/engine_diagnostics.h"
#include "app/engine/second_look/ink_coverage.h"
#include "app/engine/second_look/ink_shapes.h"
#include "app/engine/language_data.h"
#include "app/engine/second_look/mended_pages.h"
#include "app/engine/ocr_language.h"
#include "app/engine/second_look/page_placement.h"
#include "app/engine/second_look/reading.h"
#include "app/engine/recognition_memory.h"
#include "app/engine/second_look/replacing_rule.h"
#include "app/engine/second_look/text_lines.h"
#include "app/engine/second_look/uneven_light.h"
#include "app/image/pix_ptr.h"

#include <leptonica/allheaders.h>

namespace {

// Dewarping builds its model from 15 long lines or more.
constexpr int least_lines_to_flatten = 15;
// A word or a few lines cut to their ink: at most 8 letters high, and far
// from a photo's size.
constexpr int cut_text_most_lines = 8;
constexpr double cut_text_most_pixels = 1e6;

// Sets the engine's page segmentation for the readings made while it lives.
class Segmentation {
public:
    Segmentation(tesseract::TessBaseAPI& engine, tesseract::PageSegMode mode)
        : engine_(engine), before_(engine.GetPageSegMode())
    {
        engine_.SetPageSegMode(mode);
    }
    ~Segmentation() { engine_.SetPageSegMode(before_); }
    Segmentation(const Segmentation&) = delete;
    Segmentation& operator=(const Segmentation&) = delete;

private:
    tesseract::TessBaseAPI& engine_;
    tesseract::PageSegMode before_;
};

Reading read_page(tesseract::TessBaseAPI& engine, Pix* page, tesseract::PageSegMode mode)
{
    const Segmentation segmentation(engine, mode);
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

// `page` thresholded by the engine without reading it.
PixPtr thresholded(tesseract::TessBaseAPI& engine, Pix* page)
{
    engine.SetImage(page);
    PixPtr binary(engine.GetThresholdedImage());
    engine.Clear();
    return binary;
}

// Text cut to its ink, which has no lines for a skew search to follow: a
// label, a line cut out of a page. Asked only of small pages a few of
// `lines`' letters high, where its count of shapes costs little.
bool cut_text(Pix* page, Pix* binary, const TextLines& lines)
{
    if (double(pixGetWidth(page)) * pixGetHeight(page) > cut_text_most_pixels
        || pixGetHeight(page) > cut_text_most_lines * lines.letter_height)
        return false;
    const InkShapes shapes = ink_shapes(binary);
    return shapes.cut && shapes.letters > 0 && pixGetHeight(page) <= cut_text_most_lines * shapes.letter_height;
}

bool korean_row(const OcrLanguage& ocr_language)
{
    return !ocr_language.codes.empty() && ocr_language.codes.front() == "kor";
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

struct SecondLook::Findings {
    bool misread = false;       // read as garbage, or missing most of the text
    bool covered = true;        // the words cover the text-like ink
    PixPtr evened;              // the page in light evened out, when it was uneven
    TextLines lines;
    Placement placement;
    Mending mending;
    PixPtr flat;  // the page flattened, when its lines curl

    bool moved() const { return placement.quarters != 0 || placement.angle != 0; }
};

std::optional<std::string> SecondLook::better_reading(tesseract::TessBaseAPI& engine, Pix* page,
                                                      const OcrLanguage& ocr_language)
{
    const Reading first = held_reading(engine, {});
    const PixPtr binary(engine.GetThresholdedImage());
    const InkCoverage ink = ink_coverage(first, binary.get());
    // Nothing that the engine's threshold made black: nothing to read again.
    if (!ink.any)
        return std::nullopt;
    Findings findings;
    findings.covered = ink.covered;
    findings.misread = first.weak() || !ink.covered;
    // A reading that is sure of itself and of all the text-like ink stands,
    // unless the light turned some of its paper black.
    const bool sure = !findings.misread && !first.doubtful();
    if (sure && !light_is_uneven(page, binary.get()))
        return std::nullopt;
    ++looks_;
    // Neither lines of text nor text cut to its ink: a photo, noise, which no
    // other form would read. Judged by a skew search on a reduced copy of the
    // page as the engine saw it.
    findings.lines = text_lines(binary.get());
    // The engine's layout analysis takes what it sees as rules out of the page
    // it thresholded, in place: on drawn pages of Japanese set in columns, the
    // long strokes of their characters, so that no lines were left for the
    // search. A page read as words is searched again as thresholded afresh,
    // which a photo or noise, read as no words at all, is spared.
    PixPtr afresh;
    if (!findings.lines.found && !first.words.empty()) {
        afresh = thresholded(engine, page);
        if (afresh)
            findings.lines = text_lines(afresh.get());
    }
    Pix* const thresholded_page = afresh ? afresh.get() : binary.get();
    if (!findings.lines.found && !cut_text(page, thresholded_page, findings.lines))
        return std::nullopt;

    // In uneven light the page is looked at and read again with its light
    // evened out: the engine's global threshold turned its shadow black.
    if (sure || light_is_uneven(page, binary.get()))
        findings.evened = evened(page);
    const PixPtr evened_binary = findings.evened ? thresholded(engine, findings.evened.get()) : nullptr;
    Pix* const ink_page = evened_binary ? evened_binary.get() : thresholded_page;
    if (evened_binary)
        findings.lines = text_lines(ink_page);
    const InkShapes shapes = ink_shapes(ink_page);
    // A page read with a few doubtful words lies right; only one misread is
    // turned, levelled and asked of orientation detection.
    if (findings.misread)
        findings.placement = page_placement(ink_page, findings.lines, shapes, orientation_engine(engine));
    if (!sure)
        findings.mending = mending_for(shapes);
    Pix* const lit = findings.evened ? findings.evened.get() : page;
    if (!sure && !findings.moved() && first.lines >= least_lines_to_flatten)
        findings.flat = flattened(lit, ink_page);
    const std::optional<Reading> other = other_reading(engine, page, ocr_language, first, findings);
    if (!other)
        return std::nullopt;
    return other->text;
}

std::optional<Reading> SecondLook::other_reading(tesseract::TessBaseAPI& engine, Pix* page,
                                                 const OcrLanguage& ocr_language, const Reading& first,
                                                 const Findings& findings)
{
    std::optional<Reading> best;
    const auto consider = [&](tesseract::TessBaseAPI& reader, PixPtr copy, tesseract::PageSegMode segmentation,
                              Position position) {
        if (best || !copy || !recognition_memory_available(copy.get()))
            return;
        ++readings_;
        Reading reading = read_page(reader, copy.get(), segmentation);
        if (replaces(reading, first, position))
            best = std::move(reading);
    };
    const Placement& placement = findings.placement;
    Pix* const lit = findings.evened ? findings.evened.get() : page;
    const auto form = [&](int quarters) {
        return findings.flat && quarters == 0 ? mended(findings.flat.get(), 0, 0, findings.mending)
                                              : mended(lit, quarters, placement.angle, findings.mending);
    };
    // Lines that run down, in a row with a vertical model: columns, unless
    // orientation detection found the page turned.
    const bool run_down = placement.vertical || (findings.lines.run_down && findings.misread && !placement.judged);
    tesseract::TessBaseAPI* const vertical = run_down ? vertical_engine(engine, ocr_language) : nullptr;
    if (vertical)
        consider(*vertical, form(placement.vertical ? placement.quarters : 0), tesseract::PSM_SINGLE_BLOCK_VERT_TEXT,
                 Position::moved);
    else if (findings.moved() || findings.flat || findings.mending.any() || findings.evened)
        consider(engine, form(placement.quarters), tesseract::PSM_AUTO,
                 findings.moved() || findings.flat ? Position::moved : Position::same);
    // Korean lines that the layout analysis takes for vertical text and
    // loses, or breaks and reads doubtfully (drawn pages at a mean confidence
    // of 83 and 86): one column of lines reads them.
    if (korean_row(ocr_language) && (findings.misread || first.doubtful()) && !findings.moved())
        consider(engine, form(0), tesseract::PSM_SINGLE_COLUMN, Position::moved);
    // Columns set solid score as lines either way (drawn Chinese and
    // Japanese columns 0.92 to 1.33 times as high down as across): a misread
    // page that lies as it should, in a row with a vertical model, is read in
    // columns too.
    if (!vertical && !best && findings.misread && !findings.moved())
        if (tesseract::TessBaseAPI* const columns = vertical_engine(engine, ocr_language))
            consider(*columns, form(0), tesseract::PSM_SINGLE_BLOCK_VERT_TEXT, Position::moved);
    // Upside down in a script that orientation detection does not know, or
    // where its turn did not read: the half turn.
    if (first.weak() && orientation_ && !vertical)
        consider(engine, form(placement.quarters + 2), tesseract::PSM_AUTO, Position::moved);
    // Lines that the layout analysis missed, in any script.
    if (!findings.covered && !findings.moved())
        consider(engine, form(0), tesseract::PSM_SINGLE_COLUMN, Position::moved);
    return best;
}

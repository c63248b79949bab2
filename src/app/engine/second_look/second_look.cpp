#include "app/engine/second_look/second_look.h"

#include "app/engine/engine_diagnostics.h"
#include "app/engine/language_data.h"
#include "app/engine/ocr_language.h"
#include "app/engine/recognition_memory.h"
#include "app/engine/second_look/curled_lines.h"
#include "app/engine/second_look/ink_coverage.h"
#include "app/engine/second_look/ink_shapes.h"
#include "app/engine/second_look/line_direction.h"
#include "app/engine/second_look/line_rows.h"
#include "app/engine/second_look/memory_allowance.h"
#include "app/engine/second_look/mended_pages.h"
#include "app/engine/second_look/orientation_detection.h"
#include "app/engine/second_look/reading.h"
#include "app/engine/second_look/reading_budget.h"
#include "app/engine/second_look/replacing_rule.h"
#include "app/engine/second_look/sample_band.h"
#include "app/engine/second_look/sample_verdict.h"
#include "app/engine/second_look/script_evidence.h"
#include "app/engine/second_look/text_lines.h"
#include "app/engine/second_look/uneven_light.h"
#include "app/image/pix_ptr.h"

#include <leptonica/allheaders.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <vector>

// The gates of the look: which way a page is read again in, on which of its
// measures (their files in this folder), from what bound, set by which
// pages; the constants below and the measures' own files give the figures.
// The judge (replacing_rule.h, script_evidence.h, sample_verdict.h) then
// keeps the first reading unless another clearly reads better.
//
//   way                      measure                                 bound                     set by
//   no look at all           the first reading (reading.h), the ink  sure, all text-like ink   191 real scans, photos
//                            it covers, the light, the curl          covered, even, straight
//   none: a photo, noise     no lines (text_lines.h), not cut, not   8 lines of letters,       a TIFF of grey noise,
//                            a line                                  10^6 pixels               camera photos
//   quarter turns, columns   lines that run down (line_direction.h)  misread; osd for rows     drawn pages turned,
//                                                                    with a vertical model     vertical Japanese
//   half turn                garbage; room for the script's          a mean below 50, 35 %     drawn pages upside down
//                            evidence (script_evidence.h)            sure; 25 points           in 9 scripts
//   columns after rows       garbage in a row with a vertical model  20 letters                200 Japanese snippets
//   enlargement              the median letter (ink_shapes.h)        below 11 pixels, to 2x    191 real scans, photos
//   levelling                the lines' slope                        1 degree at once, 2 for   the engine's own reach,
//                                                                    a sample                  six real scans
//   even light               paper turned black (uneven_light.h)     its own                   drawn shaded pages
//   grain filter             specks per letter                       3                         grainy JPEGs
//   local threshold          nothing read, specks                    3 a letter                phone photos of screens
//   a margin                 text cut to its ink                     within a third of a       crops of words and
//                                                                    letter of three edges     numbers
//   one line, framed         one row of lines (line_rows.h), or a    6 letters high, 10^5      54 lines cut from Arabic
//                            line alone                              pixels alone              and Fraktur books
//   flattening               long lines in pieces (curled_lines.h)   15 lines                  curled book pages
//   one column               a Korean row read unsurely, or its ink                            drawn Korean lines
//                            not covered
namespace {

// The engine follows lines at an angle of a degree or less itself; up to
// about two where a sample is to tell: levelled samples of six real scans
// and photos at 1.3 to 1.7 degrees (old prints, a colour page, a table)
// never read better, and drawn pages 2 degrees off level read well but for
// their light. A page whose lines run down at 1.7 degrees, its ink not
// covered, read right only turned and levelled at once.
constexpr float least_level_angle = 1.0f;
constexpr float least_sampled_level_angle = 2.0f;
// Text whose median letter is below this many pixels high may read better
// larger (mended_pages.cpp says how much): of 191 real scans and photos,
// those that read better enlarged had letters of 5 to 10 pixels (a
// photocopy at 60 dpi, an atlas's title, a cover, phone photos of a
// screen), none of 11 or more. Twice is the most: enlarged 2.8 times, the
// photocopy's whole reading cost four times its first.
constexpr int small_letter_height = 11;
constexpr float least_enlargement = 1.25f;
constexpr float largest_enlargement = 2;
// Specks of at most 3 x 3 pixels: 0 to 0.1 of the letters on clean pages,
// and 5 to 7 times as many as letters on a grainy JPEG of quality 10.
constexpr int grain_specks_per_letter = 3;
// Orientation detection judges all of a page up to the first size, or of a
// page of Chinese or Japanese whose lines run down (columns, or a turned
// page) up to the second; the middle ninth of a larger one.
constexpr double orientation_most_pixels = 5e5;
constexpr double orientation_whole_pixels = 2e6;
// A page of columns holds some of them, of a dozen letters or more: 200
// snippets of a few Japanese words, some read weakly, had loaded the
// vertical model for none of them (70 MB and 0.2 s).
constexpr int least_column_letters = 20;
// A band sample tells nothing below this many characters: a column of
// Japanese on a small page holds 16.
constexpr int least_sample_characters = 12;
// A word or a few lines cut to their ink: at most 8 letters high, and far
// from a photo's size.
constexpr int cut_text_most_lines = 8;
constexpr double cut_text_most_pixels = 1e6;
// One line of text alone: small enough to read as one line at next to no cost.
constexpr double lone_line_most_pixels = 1e5;
// A line's ink is at most this many of its median letters high: lines cut
// from Arabic books 2.1 to 5.9 with their dots and marks (a median shape is
// a letter's part there), from Fraktur books 1.7 to 2.6; three lines of
// Latin print 7.9.
constexpr int line_most_letter_heights = 6;
// What the look's own steps cost, in passes of a reading over a page's
// pixels (reading_work.h): about the medians over the looks at Leptonica's
// real scans and photos and at the benchmark's drawn pages held the wrong
// way (the line search 0.9, the count of shapes 0.1, evening out the light
// 0.3, flattening 0.3; a copy turned or scaled next to nothing).
// Orientation detection classifies each shape in every script it knows:
// 0.18 and 0.20 s for 206 and 189 shapes of drawn Japanese columns.
constexpr double line_search_passes = 1;
constexpr double shape_count_passes = 0.2;
constexpr double evening_passes = 0.5;
constexpr double mending_passes = 0.25;
constexpr double flattening_passes = 0.5;
constexpr double orientation_work_per_shape = 1e-3;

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

double pixels_of(Pix* pix)
{
    return double(pixGetWidth(pix)) * pixGetHeight(pix);
}

// The height of the ink on a thresholded page, from its first black row to
// its last.
int ink_height(Pix* binary)
{
    BOX* box = nullptr;
    if (pixClipToForeground(binary, nullptr, &box) != 0 || !box)
        return 0;
    l_int32 height = 0;
    boxGetGeometry(box, nullptr, nullptr, nullptr, &height);
    boxDestroy(&box);
    return height;
}

// Text cut to its ink: small, a few of its letters high, and its letters
// close to three of its edges.
bool cut_to_its_ink(Pix* page, const InkShapes& shapes)
{
    return pixels_of(page) <= cut_text_most_pixels && shapes.cut && shapes.letters > 0
           && pixGetHeight(page) <= cut_text_most_lines * std::max(shapes.letter_height, 1);
}

std::unique_ptr<tesseract::TessBaseAPI> quiet_engine()
{
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    silence_diagnostics(*engine);
    return engine;
}

// The vertical models are packs of their own; a missing one, or one that
// cannot be read, leaves the second look without it.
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

bool korean_row(const OcrLanguage& ocr_language)
{
    return !ocr_language.codes.empty() && ocr_language.codes.front() == "kor";
}

}  // namespace

SecondLook::~SecondLook() = default;

std::unique_ptr<tesseract::TessBaseAPI> SecondLook::orientation_engine(tesseract::TessBaseAPI& reader)
{
    if (orientation_missing_)
        return nullptr;
    auto engine = quiet_engine();
    if (!has_data(reader, "osd") || engine->Init(nullptr, "osd") != 0) {
        orientation_missing_ = true;
        return nullptr;
    }
    engine->SetPageSegMode(tesseract::PSM_OSD_ONLY);
    return engine;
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

// How a copy of the page is made and read.
struct Form {
    int quarters = 0;  // clockwise
    float angle = 0;   // degrees clockwise, after the quarters
    bool evened = false;
    bool flat = false;
    Mending mending;
    bool vertical = false;  // read by the row's vertical model, in columns
    bool judged = false;    // turned as a sample or orientation detection judged the page
    tesseract::PageSegMode segmentation = tesseract::PSM_AUTO;

    Position position() const
    {
        if (judged)
            return Position::judged;
        if (quarters % 4 != 0 || angle != 0 || flat || vertical
            || (segmentation != tesseract::PSM_AUTO && segmentation != tesseract::PSM_SINGLE_LINE))
            return Position::moved;
        if (evened || mending.enlargement > 1 || mending.without_grain || mending.locally_thresholded)
            return Position::same;
        return mending.margin > 0 || segmentation == tesseract::PSM_SINGLE_LINE ? Position::framed : Position::same;
    }
    bool changed() const { return !(quarters % 4 == 0 && angle == 0 && !evened && !flat && !mending.any() && !vertical); }
};

// A part of the page that samples read: a band of it, or all of it; and
// what the first reading made of that part.
struct Band {
    Reading::Box box;
    bool whole = false;
    Reading first;
};

// One page's second look: its measures, the form that its samples found
// best, and the readings that they cost.
class SecondLook::Look {
public:
    Look(SecondLook& owner, tesseract::TessBaseAPI& engine, Pix* page, Pix* binary, const OcrLanguage& language,
         const Reading& first, double first_words_work, const InkCoverage& ink, bool uneven, ReadingBudget& budget,
         const MemoryAllowance& memory)
        : owner_(owner), engine_(engine), page_(page), binary_(binary), language_(language), first_(first),
          first_words_work_(first_words_work), ink_(ink), uneven_(uneven), budget_(budget), memory_(memory),
          turnable_(leaves_room_to_read_the_right_way_up(first))
    {
    }

    std::optional<Reading> better();

private:
    // Reads a copy of the page in `form`: the part `band`, or all of it
    // where that is null; nothing when the budget or the memory does not
    // allow it.
    std::optional<Reading> read(const Form& form, const Band* band);
    // Tries `form` on `band`: kept, with its reading as the one to beat,
    // when it reads clearly better than the form before read there.
    bool trial(const Form& form, const Band& band);
    // The sample band across the lines, or down them, made at its first use.
    const Band& band(bool across);
    const Band& whole_band();
    // Which way the page lies: turned, or set in columns.
    void find_way_up(bool run_down);
    // The quarter turns that orientation detection judges a page (`binary`,
    // thresholded, in the form found so far) to need, from all of it up to
    // `whole_pixels` and from its middle beyond; -1 where it cannot tell.
    int upright_judgement(Pix* binary, double whole_pixels);
    // Turns the form so, the turn to be tried by the whole reading.
    void turn_as_judged(int quarters);
    // Counts `passes` over the pixels of `pix` against the budget.
    void count_passes(Pix* pix, double passes) { budget_.charge(passes * pixel_work(pixels_of(pix))); }
    tesseract::TessBaseAPI* reader(const Form& form);

    SecondLook& owner_;
    tesseract::TessBaseAPI& engine_;
    Pix* page_;
    Pix* binary_;
    const OcrLanguage& language_;
    const Reading& first_;
    double first_words_work_;  // what the first reading's words cost (reading_work.h)
    const InkCoverage& ink_;
    bool uneven_;
    ReadingBudget& budget_;
    const MemoryAllowance& memory_;
    // Whether a turn could replace the first reading at all: the script's
    // evidence that it needs is out of reach of a first reading that knows
    // most of its words and letters (colour scans and a table of contents
    // read weakly, with 84 and 93 % of their words known, had asked for a
    // sample turned).
    bool turnable_;

    InkShapes shapes_;
    float angle_ = 0;
    std::optional<Band> bands_[3];  // across, down, the whole page
    const Band* band_ = nullptr;    // where the best form was read
    Form form_;                     // the best form so far
    Reading best_;                  // the band in that form
    bool untried_ = false;          // form_ holds a mend that no reading has tried
    PixPtr flat_;
};

tesseract::TessBaseAPI* SecondLook::Look::reader(const Form& form)
{
    if (!form.vertical)
        return &engine_;
    // Its loading is no part of the budget: a run pays it once, as the
    // engine's own tool pays the language's for every image.
    return owner_.vertical_engine(engine_, language_);
}

const Band& SecondLook::Look::band(bool across)
{
    std::optional<Band>& made = bands_[across ? 0 : 1];
    if (made)
        return *made;
    // A Chinese or Japanese character is made of two shapes or so, which
    // the median letter's height halves.
    const int letter_height = shapes_.letter_height * (vertical_code(language_).empty() ? 1 : 2);
    Reading::Box box = sample_band(binary_, shapes_, letter_height, across);
    // A band across lines at an angle holds them whole only as deep as the
    // angle lifts them along its length.
    if (angle_ != 0 && box.width() > 0) {
        const double lift = std::abs(std::tan(angle_ * M_PI / 180)) * (across ? box.width() : box.height());
        if (across)
            box = {box.left, std::max(0, box.top - int(lift / 2)), box.right,
                   std::min(pixGetHeight(page_), box.bottom + int(lift / 2))};
        else
            box = {std::max(0, box.left - int(lift / 2)), box.top, std::min(pixGetWidth(page_), box.right + int(lift / 2)),
                   box.bottom};
    }
    made = Band{box, box.width() <= 0 || whole_page(binary_, box), first_.within(box)};
    if (made->whole)
        made->box = {0, 0, pixGetWidth(page_), pixGetHeight(page_)};
    return *made;
}

const Band& SecondLook::Look::whole_band()
{
    if (!bands_[2])
        bands_[2] = Band{{0, 0, pixGetWidth(page_), pixGetHeight(page_)}, true, first_};
    return *bands_[2];
}

std::optional<Reading> SecondLook::Look::read(const Form& form, const Band* band)
{
    tesseract::TessBaseAPI* const engine = reader(form);
    Pix* const source = form.flat ? flat_.get() : page_;
    const bool whole = !band || band->whole;
    if (!engine || !source || budget_.spent())
        return std::nullopt;
    // What the steps before freed goes back before the next copy is made:
    // glibc keeps it otherwise, and the copy and the engine's reading came on
    // top (a curled page's photo of 2.3 megapixels peaked 5 MB higher, where
    // its flattening had freed 30 MB).
    malloc_trim(0);
    PixPtr part(whole ? pixClone(source) : [&] {
        BOX* region = boxCreate(band->box.left, band->box.top, band->box.width(), band->box.height());
        Pix* clipped = pixClipRectangle(source, region, nullptr);
        boxDestroy(&region);
        return clipped;
    }());
    if (part && form.evened) {
        count_passes(part.get(), evening_passes);
        part = evened(part.get());
    }
    const PixPtr copy = part ? mended(part.get(), form.quarters, form.angle, form.mending) : nullptr;
    // Only the copy is held while the engine reads it.
    part.reset();
    if (!copy)
        return std::nullopt;
    if (form.quarters % 4 != 0 || form.angle != 0 || form.mending.any())
        count_passes(copy.get(), mending_passes);
    const double pixels = pixels_of(copy.get());
    if (!budget_.allows(pixels, whole) || !memory_.allows_reading(pixels, pixGetDepth(copy.get()), copy.get() != source)
        || !recognition_memory_available(copy.get()))
        return std::nullopt;
    ++owner_.readings_;
    const Segmentation segmentation(*engine, form.vertical ? tesseract::PSM_SINGLE_BLOCK_VERT_TEXT : form.segmentation);
    engine->SetImage(copy.get());
    if (engine->Recognize(budget_.start(pixels, whole)) != 0) {
        engine->Clear();
        return std::nullopt;
    }
    Reading reading = held_reading(*engine, {});
    // An empty reading is asked for no text: the engine would take its
    // recognition for not done and segment the page once more.
    if (!reading.words.empty()) {
        const std::unique_ptr<char[]> text(engine->GetUTF8Text());
        reading.text = text ? text.get() : "";
    }
    engine->Clear();
    return reading;
}

bool SecondLook::Look::trial(const Form& form, const Band& band)
{
    // Where the first reading found next to nothing in the band (the band
    // holds the page's most letters, which it may have missed), the band as
    // it is read by itself is what a way must beat: text enlarged beat the
    // first reading's nothing, and read worse as a whole page.
    if (&band != band_ && !band.whole && band.first.characters < least_sample_characters) {
        const std::optional<Reading> as_is = read(form_, &band);
        if (!as_is)
            return false;
        band_ = &band;
        best_ = *as_is;
    }
    const Reading& before = &band == band_ ? best_ : band.first;
    const std::optional<Reading> sample = read(form, &band);
    if (!sample || !reads_better(*sample, before) || (!band.whole && sample->characters < least_sample_characters))
        return false;
    form_ = form;
    best_ = *sample;
    band_ = &band;
    untried_ = false;
    return true;
}

void SecondLook::Look::find_way_up(bool run_down)
{
    // Columns set solid read as rows into garbage, or as lines that run
    // down, in a row with a vertical model: read in columns, down a band of
    // them. A snippet of a few words read weakly is no page of columns, and
    // is spared the vertical model's loading (0.2 s and 70 MB).
    const bool columns_row = !vertical_code(language_).empty() && !korean_row(language_) && first_.garbage()
                             && shapes_.letters >= least_column_letters;
    Form columns = form_;
    columns.vertical = true;
    if (run_down) {
        // Lines that run down: a page turned a quarter either way, or
        // columns in a row with a vertical model, which orientation
        // detection tells apart by the letters standing upright or not (a
        // sample of each cost more than the vertical reading's budget left).
        // Columns are read whole: a band of them down a page cut the
        // characters of drawn Japanese set in columns into garbage.
        const bool columns_possible = !vertical_code(language_).empty();
        const int judged = columns_possible ? upright_judgement(binary_, orientation_whole_pixels) : -1;
        if (judged == 0 && trial(columns, whole_band()))
            return;
        if (judged > 0) {
            turn_as_judged(judged);
            return;
        }
        if (!turnable_)
            return;
        Form turned = form_;
        turned.quarters = 1;
        turned.judged = true;
        if (trial(turned, band(false)))
            return;
        turned.quarters = 3;
        if (trial(turned, band(false)))
            return;
        // Asked of other pages too, orientation detection cost 0.1 to 0.3 s
        // a page and told nothing of 66 real pages read as garbage, nor of 5
        // small ones whose lines ran down, where samples tell.
        if (columns_possible && judged < 0)
            trial(columns, whole_band());
    } else if (first_.garbage()) {
        // Garbage across the page: upside down, or columns read as rows. The
        // half turn first, whose sample costs a band's reading where the
        // columns' costs the vertical model's loading besides.
        Form turned = form_;
        turned.quarters = 2;
        turned.judged = true;
        if ((!turnable_ || !trial(turned, band_ ? *band_ : band(true))) && columns_row)
            trial(columns, band(false));
    }
}

int SecondLook::Look::upright_judgement(Pix* binary, double whole_pixels)
{
    if (budget_.spent() || !memory_.allows_orientation_detection())
        return -1;
    // Its loading is no part of the budget, as the vertical model's is not.
    // Loaded for each judgement (0.04 s), so that it is gone before a copy
    // is read or the vertical model loaded, and from the next page's peak.
    const std::unique_ptr<tesseract::TessBaseAPI> orientation = owner_.orientation_engine(engine_);
    if (!orientation)
        return -1;
    // The middle ninth of a larger page: its blobs are plenty, at a ninth of
    // the cost.
    PixPtr part(pixClone(binary));
    if (pixels_of(binary) > whole_pixels) {
        const int width = pixGetWidth(binary), height = pixGetHeight(binary);
        BOX* middle = boxCreate(width / 3, height / 3, width / 3, height / 3);
        part.reset(pixClipRectangle(binary, middle, nullptr));
        boxDestroy(&middle);
    }
    l_int32 shapes = 0;
    if (!part || pixCountConnComp(part.get(), 8, &shapes) != 0)
        return -1;
    const double detection_work = orientation_work_per_shape * shapes;
    if (detection_work > budget_.work_left())
        return -1;
    budget_.charge(detection_work);
    return upright_quarters(*orientation, part.get(), shapes_.letter_height);
}

void SecondLook::Look::turn_as_judged(int quarters)
{
    if (quarters <= 0 || !turnable_)
        return;
    form_.quarters = (form_.quarters + quarters) % 4;
    form_.judged = true;
    untried_ = true;
}

std::optional<Reading> SecondLook::Look::better()
{
    const bool weak = first_.weak(), misread = weak || !ink_.covered;
    LineDirection word_lines = line_direction(first_);
    int searched_letter_height = 0;
    if (!word_lines.known || !ink_.covered) {
        count_passes(binary_, line_search_passes);
        TextLines lines = text_lines(binary_);
        // The engine's layout analysis takes what it sees as rules out of
        // the page it thresholded, in place: on drawn pages of Japanese set
        // in columns, the long strokes of their characters, so that no lines
        // were left for the search. A page read as words is searched again
        // as thresholded afresh, which a photo or noise, read as no words at
        // all, is spared.
        if (!lines.found && !first_.words.empty()) {
            count_passes(page_, 1);
            engine_.SetImage(page_);
            const PixPtr afresh(engine_.GetThresholdedImage());
            engine_.Clear();
            if (afresh)
                lines = text_lines(afresh.get());
        }
        word_lines = {lines.found, lines.run_down, lines.angle};
        searched_letter_height = lines.letter_height;
    }
    // Text cut to its ink is small, and a few of its letters high: a page
    // taller than that by the search's letters is spared the count of its
    // shapes before it is known for a photo or noise (a third of the look
    // at a TIFF of grey noise).
    const bool small = pixels_of(page_) <= cut_text_most_pixels
                       && (searched_letter_height <= 0
                           || pixGetHeight(page_) <= cut_text_most_lines * searched_letter_height);
    const bool lone_line = first_.lines.size() == 1 && pixels_of(page_) <= lone_line_most_pixels;
    if (!word_lines.known && !small && !lone_line)
        return std::nullopt;
    count_passes(binary_, shape_count_passes);
    shapes_ = ink_shapes(binary_);
    const bool cut = small && cut_to_its_ink(page_, shapes_);
    // Read as nothing, and a line of its letters high: a crop of a word or
    // a number, which may read as one line.
    const bool crop_of_a_line = first_.lines.empty() && pixels_of(page_) <= lone_line_most_pixels
                                && pixGetHeight(page_) <= 2 * ink_height(binary_);
    if (shapes_.letter_height <= 0)
        return std::nullopt;
    // A line alone, or one line by the engine's reading, maybe in pieces,
    // whose ink is a few of its letters high.
    const bool a_line = lone_line || crop_of_a_line
                        || (line_rows(first_) == 1
                            && ink_height(binary_) <= line_most_letter_heights * shapes_.letter_height);
    // Neither lines of text nor text cut to its ink: a photo, noise.
    if (!word_lines.known && !cut && !a_line)
        return std::nullopt;
    angle_ = std::abs(word_lines.angle) >= least_level_angle && misread ? word_lines.angle : 0;
    const bool across = !word_lines.run_down;

    // Lines at an angle on a page whose first reading covered little of its
    // ink, which a band across them would cut: the page is levelled at once,
    // turned a quarter first where they run down, and orientation detection
    // tells which way up the levelled page lies.
    if (angle_ != 0 && (first_.words.empty() || !ink_.covered)) {
        form_.quarters = word_lines.run_down ? 1 : 0;
        form_.angle = angle_;
        untried_ = true;
        if (word_lines.run_down) {
            count_passes(binary_, mending_passes);
            const PixPtr levelled = turnable_ ? turned_and_levelled(binary_, form_.quarters, form_.angle) : nullptr;
            if (levelled)
                turn_as_judged(upright_judgement(levelled.get(), orientation_most_pixels));
        }
    } else {
        // Which way up, where the page still reads weakly: lines that run
        // down are turned before anything else is asked of them; garbage in
        // small letters may be their size.
        if (misread && word_lines.run_down)
            find_way_up(true);
        if (shapes_.letter_height < small_letter_height && (first_.doubtful() || !ink_.covered)) {
            // As large as the budget lets the whole page be read: an enlarged
            // reading meets the first reading's words again, in as many
            // line heights, on more pixels.
            const double pixels_work = budget_.work_left() - first_words_work_ - reading_work(0);
            const float affordable
                = float(std::sqrt(std::min(budget_.pixels_left(), pixels_work / pixel_work(1)) / pixels_of(page_)));
            Form larger = form_;
            larger.mending.enlargement = std::min({enlargement_for(shapes_.letter_height), largest_enlargement, affordable});
            if (larger.mending.enlargement >= least_enlargement)
                trial(larger, band(across));
        }
        if (misread && !word_lines.run_down && (band_ ? best_.weak() : true))
            find_way_up(false);
        if (std::abs(angle_) >= least_sampled_level_angle && !form_.vertical) {
            Form levelled = form_;
            levelled.angle = angle_;
            trial(levelled, band_ ? *band_ : band(across));
        }
    }
    // Uneven light is a page's own, which a band may not cross: where the
    // page is read whole anyway, where the first reading was sure of what it
    // read (a shadow turned the rest black, where no letters are left for a
    // band to find) and where it read nothing at all (a caption under a
    // photo, whose shapes outnumber its letters), it is read in even light;
    // otherwise a band tells.
    if (uneven_) {
        Form lit = form_;
        lit.evened = true;
        const Band& part = band_ ? *band_ : band(across);
        if ((form_.changed() || first_.sure() || first_.words.empty()) && !part.whole) {
            form_ = lit;
            untried_ = true;
        } else {
            trial(lit, part);
        }
    }
    const bool specked = shapes_.specks > grain_specks_per_letter * shapes_.letters;
    if (specked && weak) {
        Form smooth = form_;
        smooth.mending.without_grain = true;
        trial(smooth, band_ ? *band_ : band(across));
    }
    // Nothing read at all where the engine's threshold left specks: the
    // blurred letters of a photo of a screen, read whole by a local
    // threshold, since the specks make the letters, and a band of them, far
    // smaller than they are.
    if (first_.words.empty() && specked) {
        Form local = form_;
        local.mending.locally_thresholded = true;
        trial(local, whole_band());
    }
    // Text cut to its ink is read framed in white, as the engine's own
    // layout analysis wants it; a line, as the one line it is besides,
    // which that analysis may break into pieces or lose: 29 lines cut from
    // Arabic books and 25 from Fraktur ones read at a mean CER of 0.37 and
    // 0.29, so at 0.20 and 0.20 (0.17 and 0.20 read framed first, and as
    // one line after, at twice the cost).
    if (cut || a_line) {
        form_.mending.margin = margin_for(shapes_.letter_height);
        if (a_line)
            form_.segmentation = tesseract::PSM_SINGLE_LINE;
        untried_ = true;
    }
    const CurledLines curl = curled_lines(first_);
    if (!form_.changed() && ((curl.enough && first_.doubtful()) || curl.broken)) {
        count_passes(page_, (uneven_ ? evening_passes : 0) + flattening_passes);
        flat_ = flattened(uneven_ ? evened(page_).get() : page_, binary_);
        form_.flat = flat_ != nullptr;
        untried_ = form_.flat;
    }

    if (form_.changed()) {
        const bool read_whole = band_ && band_->whole && !untried_;
        const std::optional<Reading> whole = read_whole ? std::optional<Reading>(best_) : read(form_, nullptr);
        if (whole && replaces(*whole, first_, form_.position()))
            return whole;
    }
    // Korean lines that the layout analysis breaks or loses; a line alone.
    if (korean_row(language_) && (!first_.sure() || !ink_.covered)) {
        Form column;
        column.segmentation = tesseract::PSM_SINGLE_COLUMN;
        if (const std::optional<Reading> reading = read(column, nullptr);
            reading && replaces(*reading, first_, column.position()))
            return reading;
    }
    return std::nullopt;
}

std::optional<std::string> SecondLook::better_reading(tesseract::TessBaseAPI& engine, Pix* page,
                                                      const OcrLanguage& ocr_language, std::string first_text,
                                                      const LanguageWork& language_work, double words_work)
{
    const Reading first = held_reading(engine, std::move(first_text));
    const PixPtr binary(engine.GetThresholdedImage());
    engine.Clear();
    const InkCoverage ink = ink_coverage(first, binary.get());
    // Nothing that the engine's threshold made black: nothing to read again.
    if (!ink.any)
        return std::nullopt;
    const bool uneven = light_is_uneven(page, binary.get());
    // A reading that is sure of itself and of all the text-like ink stands,
    // unless the light turned some of its paper black, its lines curl, or it
    // is of text cut to its ink, which the engine misreads with certainty.
    if (first.sure() && ink.covered && !uneven && !curled_lines(first).broken
        && (first.lines.size() > cut_text_most_lines || pixels_of(page) > cut_text_most_pixels
            || !cut_to_its_ink(page, ink_shapes(binary.get()))))
        return std::nullopt;
    ++looks_;
    ReadingBudget budget(reading_work(pixels_of(page)) + words_work, language_work, pixels_of(page));
    const MemoryAllowance memory(pixels_of(page), pixGetDepth(page));
    Look look(*this, engine, page, binary.get(), ocr_language, first, words_work, ink, uneven, budget, memory);
    const std::optional<Reading> other = look.better();
    if (!other)
        return std::nullopt;
    return other->text;
}

#include "app/engine/ocr_tool.h"

#include "app/engine/engine_diagnostics.h"
#include "app/engine/installed_languages.h"
#include "app/engine/language_data.h"
#include "app/engine/fitted_page.h"
#include "app/engine/pixel_allocation_watch.h"
#include "app/engine/reading_work.h"
#include "app/engine/recognition_memory.h"
#include "app/image/image_file.h"
#include "app/system/printable_path.h"
#include "app/system/standard_streams.h"

#include <leptonica/allheaders.h>
#include <malloc.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>

namespace {

std::string listed(const std::vector<std::string>& languages)
{
    return languages.empty() ? "none" : joined_languages(languages);
}

// Debian packages each language's trained data as tesseract-ocr-CODE, with
// "_" written "-" (chi_sim in tesseract-ocr-chi-sim).
std::string installation_advice(const std::vector<std::string>& codes)
{
    if (codes.empty())
        return {};
    std::string packages;
    for (const std::string& code : codes) {
        std::string package = "tesseract-ocr-" + code;
        std::replace(package.begin(), package.end(), '_', '-');
        packages.append(packages.empty() ? "" : " ").append(package);
    }
    return (codes.size() == 1 ? ". Install the package " : ". Install the packages ") + packages + ".";
}

std::string not_enough_memory(Pix* page, const std::string& page_name)
{
    return "Not enough memory for recognising " + page_name + " (" + std::to_string(pixGetWidth(page)) + " x "
           + std::to_string(pixGetHeight(page)) + " pixels)";
}

void trim_trailing_white_space(std::string& text)
{
    const std::size_t end = text.find_last_not_of(" \t\n\r\f\v");
    text.erase(end == std::string::npos ? 0 : end + 1);
}

}  // namespace

TesseractTool::TesseractTool()
{
    start_engine();
    languages_ = installed_languages(engine_.GetDatapath());
}

TesseractTool::TesseractTool(std::vector<std::string> languages) : languages_(std::move(languages))
{
    start_engine();
}

void TesseractTool::start_engine()
{
    // The engine's OpenMP regions name their own thread counts, so this is the
    // one setting that keeps it on one core: on page-sized images the extra
    // threads burn several cores for next to no gain in time.
    omp_set_max_active_levels(0);
    silence_diagnostics(engine_);
    // Initialising with no language loads nothing but settles the data folder,
    // which is all that listing its languages needs.
    engine_.Init(nullptr, "");
}

std::string TesseractTool::name() const
{
    return std::string("Tesseract ") + tesseract::TessBaseAPI::Version();
}

void TesseractTool::load(const std::string& ocr_language)
{
    loaded_.reset();
    OcrLanguage language(ocr_language);
    for (const std::string& code : language.codes) {
        const LanguageDataFile data = language_data_file(engine_.GetDatapath(), code);
        if (!data.unreadable.empty())
            throw std::runtime_error("The OCR engine cannot read the language data of '" + code + "' from '"
                                     + printable_path(data.path) + "': " + data.unreadable);
    }
    silence_diagnostics(engine_);
    const bool initialised = engine_.Init(nullptr, language.text.c_str()) == 0;
    std::vector<std::string> loaded;
    if (initialised)
        engine_.GetLoadedLanguagesAsVector(&loaded);

    std::vector<std::string> missing;
    for (const std::string& code : language.codes) {
        if (std::find(loaded.begin(), loaded.end(), code) != loaded.end())
            continue;
        // It was there and readable a moment ago, and the engine tried each
        // language of the string in turn: it rejected what the file holds.
        if (const LanguageDataFile data = language_data_file(engine_.GetDatapath(), code); data.exists)
            throw std::runtime_error("The OCR engine cannot load the language data of '" + code + "' from '"
                                     + printable_path(data.path) + "': the file is damaged");
        missing.push_back(code);
    }
    if (!initialised || !missing.empty())
        throw std::runtime_error("The OCR engine cannot load the language data of '" + listed(missing) + "' for '"
                                 + language.text + "' (installed: " + listed(languages_) + ")"
                                 + installation_advice(missing));
    engine_.SetPageSegMode(tesseract::PSM_AUTO);
    language_work_ = language_work(engine_.GetDatapath(), language.codes);
    reload_.loaded();
    loaded_ = std::move(language);
}

std::string TesseractTool::recognise(const ImageFile& image, const std::string& ocr_language)
{
    load_language(ocr_language);

    std::string text;
    int page_index = 0;
    image.for_each_page([&](Pix* page) {
        std::string page_text = recognised_page(page, image.page_name(page_index));
        trim_trailing_white_space(page_text);
        if (page_index++ > 0)
            text.push_back('\n');
        text += page_text;
    });
    trim_trailing_white_space(text);
    return text;
}

void TesseractTool::load_language(const std::string& ocr_language)
{
    if (!loaded_ || loaded_->text != ocr_language)
        load(ocr_language);
}

std::string TesseractTool::recognised_page(Pix* given, const std::string& page_name)
{
    FittedPage fitted;
    try {
        fitted = fitted_page(given, page_name);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error(not_enough_memory(given, page_name));
    }
    if (!fitted.note.empty())
        note_ ? note_(fitted.note) : write_note(fitted.note);
    Pix* const page = fitted.scaled ? fitted.scaled.get() : given;
    if (!recognition_memory_available(page))
        throw std::runtime_error(not_enough_memory(page, page_name));
    const std::int64_t pixels = std::int64_t(pixGetWidth(page)) * pixGetHeight(page);
    if (reload_.due_before(pixels)) {
        const std::string language = loaded_->text;
        // Ended, the engine lets go of all that it kept of the pages read,
        // and glibc gives it back; then started as at first.
        engine_.End();
        malloc_trim(0);
        // glibc raises its threshold for giving a block a mapping of its own
        // each time it frees a mapped one, and then keeps the big blocks of
        // the pages after in its heap, resident once freed: tickets.tif
        // peaked 21 MB above its peak alone after the 94 pages before it in
        // a folder, reloaded or not, and 4.6 MB with the threshold held at
        // glibc's start from the reload on. Held from the run's start, it
        // cost the drawn A4 pages 8% of their time; held from here, only the
        // pages after a reload pay for it.
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        start_engine();
        load(language);
    }
    reload_.reading(pixels);
    const PixelAllocationWatch allocations;
    bool recognised = false;
    std::unique_ptr<char[]> text;
    std::optional<std::string> better;
    try {
        // Counted as the second look counts its own readings: the words
        // that the engine's monitor meets. The monitor changes no text
        // (checked on 159 real and drawn pages).
        WordWork words(language_work_);
        engine_.SetImage(page);
        recognised = engine_.Recognize(words.monitor()) == 0;
        if (recognised)
            text.reset(engine_.GetUTF8Text());
        // While the engine still holds the first reading, which it judges.
        if (text)
            better = second_look_.better_reading(engine_, page, *loaded_, text.get(), language_work_, words.work());
    } catch (const std::bad_alloc&) {
        engine_.Clear();
        throw std::runtime_error(not_enough_memory(page, page_name));
    }
    // Drops the engine's hold on the page and its results at once.
    engine_.Clear();
    if (allocations.any_failed())
        throw std::runtime_error(not_enough_memory(page, page_name));
    if (!recognised || !text)
        throw std::runtime_error("The OCR engine failed to recognise " + page_name);
    return better ? std::move(*better) : std::string(text.get());
}

std::unique_ptr<TesseractTool> usable_ocr_tool()
{
    auto tesseract = std::make_unique<TesseractTool>();
    if (tesseract->languages().empty())
        return nullptr;
    return tesseract;
}

std::string joined_languages(const std::vector<std::string>& languages)
{
    std::string text;
    for (const std::string& language : languages)
        text.append(text.empty() ? "" : ", ").append(language);
    return text;
}

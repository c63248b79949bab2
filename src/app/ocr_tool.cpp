#include "app/ocr_tool.h"

#include "app/file_kind.h"
#include "app/image_file.h"
#include "app/installed_languages.h"
#include "app/printable_path.h"

#include <omp.h>
#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace {

std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    while (true) {
        const std::size_t end = text.find(separator);
        parts.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return parts;
        text.remove_prefix(end + 1);
    }
}

// The languages that an OCR language string asks the engine to load: "~code"
// asks it not to.
std::vector<std::string> requested_codes(std::string_view ocr_language)
{
    std::vector<std::string> codes = split(ocr_language, '+');
    std::erase_if(codes, [](const std::string& code) { return code.empty() || code.front() == '~'; });
    return codes;
}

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

void trim_trailing_white_space(std::string& text)
{
    const std::size_t end = text.find_last_not_of(" \t\n\r\f\v");
    text.erase(end == std::string::npos ? 0 : end + 1);
}

// The engine's diagnostics ("Estimating resolution as ...", complaints about
// missing data) would otherwise go to standard error, which carries only the
// program's own reports; its failures reach us as return values.
void quieten(tesseract::TessBaseAPI& engine)
{
    engine.SetVariable("debug_file", "/dev/null");
}

}  // namespace

TesseractTool::TesseractTool()
{
    // The engine's OpenMP regions name their own thread counts, so this is the
    // one setting that keeps it on one core: on page-sized images the extra
    // threads burn several cores for next to no gain in time.
    omp_set_max_active_levels(0);
    quieten(engine_);
    // Initialising with no language loads nothing but settles the data folder,
    // which is all that listing its languages needs.
    engine_.Init(nullptr, "");
    languages_ = installed_languages(engine_.GetDatapath());
}

std::string TesseractTool::name() const
{
    return std::string("Tesseract ") + tesseract::TessBaseAPI::Version();
}

void TesseractTool::load(const std::string& ocr_language)
{
    loaded_language_.clear();
    // The engine opens and reads a language's file whatever it is: a named
    // pipe there would block the run, and the window with it, for good.
    for (const std::string& code : requested_codes(ocr_language)) {
        const std::string path = engine_.GetDatapath() + code + ".traineddata";
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
            throw std::runtime_error("The OCR engine cannot read the language data of '" + code + "' from '"
                                     + printable_path(path) + "': " + file_kind(status.st_mode));
    }
    quieten(engine_);
    const bool initialised = engine_.Init(nullptr, ocr_language.c_str()) == 0;
    std::vector<std::string> loaded;
    if (initialised)
        engine_.GetLoadedLanguagesAsVector(&loaded);

    std::vector<std::string> missing;
    for (const std::string& code : requested_codes(ocr_language))
        if (std::find(loaded.begin(), loaded.end(), code) == loaded.end())
            missing.push_back(code);
    if (!initialised || !missing.empty())
        throw std::runtime_error("The OCR engine cannot load the language data of '" + listed(missing) + "' for '"
                                 + ocr_language + "' (installed: " + listed(languages_) + ")"
                                 + installation_advice(missing));
    engine_.SetPageSegMode(tesseract::PSM_AUTO);
    loaded_language_ = ocr_language;
}

std::string TesseractTool::recognise(const ImageFile& image, const std::string& ocr_language)
{
    if (loaded_language_ != ocr_language || loaded_language_.empty())
        load(ocr_language);

    std::string text;
    bool first_page = true;
    image.for_each_page([&](Pix* page) {
        engine_.SetImage(page);
        const std::unique_ptr<char[]> page_text(engine_.GetUTF8Text());
        // Drops the engine's hold on the page and its results at once.
        engine_.Clear();
        if (!page_text)
            throw std::runtime_error("The OCR engine failed to recognise '" + printable_path(image.name()) + "'");
        std::string page_string(page_text.get());
        trim_trailing_white_space(page_string);
        if (!first_page)
            text.push_back('\n');
        text += page_string;
        first_page = false;
    });
    trim_trailing_white_space(text);
    return text;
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

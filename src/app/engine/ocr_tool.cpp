#include "app/engine/ocr_tool.h"

#include "app/engine/installed_languages.h"
#include "app/engine/pixel_allocation_watch.h"
#include "app/engine/recognition_memory.h"
#include "app/image/image_file.h"
#include "app/system/file_kind.h"
#include "app/system/printable_path.h"

#include <leptonica/allheaders.h>
#include <fcntl.h>
#include <omp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>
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

// "'scan.tif'", or "page 2 of 'scan.tif'" where the file has several pages.
std::string page_name(const ImageFile& image, int page_number)
{
    const std::string file = "'" + printable_path(image.name()) + "'";
    return image.page_count() > 1 ? "page " + std::to_string(page_number) + " of " + file : file;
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
    // pipe there would block the run, and the window with it, for good. And it
    // tells a file that it may not read from one that is not there, advising
    // to install what the languages line lists as installed.
    for (const std::string& code : requested_codes(ocr_language)) {
        const std::string path = engine_.GetDatapath() + code + ".traineddata";
        const auto cannot_read = [&](const std::string& reason) {
            return std::runtime_error("The OCR engine cannot read the language data of '" + code + "' from '"
                                      + printable_path(path) + "': " + reason);
        };
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0)
            continue;
        if (!S_ISREG(status.st_mode))
            throw cannot_read(file_kind(status.st_mode));
        const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file == -1) {
            std::string reason = std::strerror(errno);
            reason.front() = char(std::tolower(static_cast<unsigned char>(reason.front())));
            throw cannot_read(reason);
        }
        ::close(file);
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
    int page_number = 0;
    image.for_each_page([&](Pix* page) {
        ++page_number;
        std::string page_text = recognised_page(page, page_name(image, page_number), ocr_language);
        trim_trailing_white_space(page_text);
        if (page_number > 1)
            text.push_back('\n');
        text += page_text;
    });
    trim_trailing_white_space(text);
    return text;
}

std::string TesseractTool::recognised_page(Pix* page, const std::string& page_name, const std::string& ocr_language)
{
    if (!recognition_memory_available(page))
        throw std::runtime_error(not_enough_memory(page, page_name));
    const PixelAllocationWatch allocations;
    bool recognised = false;
    std::unique_ptr<char[]> text;
    std::optional<std::string> better;
    try {
        engine_.SetImage(page);
        recognised = engine_.Recognize(nullptr) == 0;
        if (recognised)
            text.reset(engine_.GetUTF8Text());
        // While the engine still holds the first reading, which it judges.
        if (text)
            better = second_look_.better_reading(engine_, page, ocr_language);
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

#include "app/engine/reading_work.h"

#include "app/engine/language_data.h"
#include "app/engine/trained_data_contents.h"

#include <algorithm>

namespace {

// Fitted to the engine's CPU time on Leptonica's 118 real scans and photos
// read in English, each page's time against its pixels, its words and the
// words' lengths in line heights: the words' share grows with their length,
// as the recogniser steps along a line in columns of a fixed share of its
// height. Per page the fit was within 0.45 to 2.3 times the time, half of
// the pages within 0.8 to 1.6.
constexpr double work_per_pixel = 1.64e-8;
// Any reading costs more than its pixels and words tell: a word alone,
// 0.002 s.
constexpr double work_per_reading = 3e-3;
constexpr double work_per_word = 1.4e-3;
constexpr double work_per_line_height = 5.3e-4;

// Loading each pack of the table alone, each in a process of its own:
// 0.006 to 0.014 s for packs of a few hundred characters (ara, ben, hin,
// kan, kor, rus, tam, tha, urd), 0.06 to 0.07 s for Japanese and Chinese,
// of 170 to 300 KB of characters, and 0.048 s for orientation data, 10 MB
// of templates; the first loading in a process takes 0.04 s more (eng,
// 0.052 s; jpn+eng 0.116 s). Where a file cannot be read for its parts, the
// most that a pack of the table costs (chi_tra's: 0.073 s).
constexpr double work_of_first_loading = 0.04;
// A model besides the first reads half the words (reading_work.h).
constexpr double model_share_of_a_word = 0.5;
constexpr double work_of_any_pack = 0.004;
constexpr double loading_work_per_character_byte = 2.4e-7;
constexpr double loading_work_per_template_byte = 4e-9;
constexpr double loading_work_unknown = 0.075;

// The loading work of `code` besides the first loading's.
double pack_work(const std::string& data_folder, const std::string& code)
{
    const std::optional<TrainedDataContents> contents
        = trained_data_contents(language_data_file(data_folder, code).path);
    if (!contents)
        return loading_work_unknown;
    return work_of_any_pack + loading_work_per_character_byte * double(contents->characters_bytes)
           + loading_work_per_template_byte * double(contents->templates_bytes);
}

}  // namespace

double pixel_work(double pixels)
{
    return work_per_pixel * pixels;
}

double reading_work(double pixels)
{
    return work_per_reading + pixel_work(pixels);
}

LanguageWork language_work(const std::string& data_folder, const std::vector<std::string>& codes)
{
    const double other_models = double(std::max<std::size_t>(codes.size(), 1) - 1);
    LanguageWork work{work_of_first_loading, 1 + model_share_of_a_word * other_models};
    for (const std::string& code : codes)
        work.loading += pack_work(data_folder, code);
    return work;
}

double word_work(const LanguageWork& language, int width, int height)
{
    return language.recognition_scale * (work_per_word + work_per_line_height * width / std::max(1, height));
}

tesseract::ETEXT_DESC* WordWork::monitor(std::optional<double> limit)
{
    limit_ = limit.value_or(0);
    monitor_ = tesseract::ETEXT_DESC();
    monitor_.progress_callback2 = &WordWork::word_reached;
    monitor_.cancel = limit ? &WordWork::cancel : nullptr;
    monitor_.cancel_this = this;
    return &monitor_;
}

bool WordWork::word_reached(tesseract::ETEXT_DESC* monitor, int left, int right, int top, int bottom)
{
    auto* self = static_cast<WordWork*>(monitor->cancel_this);
    // The engine's second pass over the words (its adaptive classifier, which
    // the LSTM models do not use) reports progress beyond 70.
    if (monitor->progress <= 70)
        self->work_ += word_work(self->language_, right - left, top - bottom);
    return true;
}

bool WordWork::cancel(void* self, int)
{
    const auto* work = static_cast<const WordWork*>(self);
    return work->work_ > work->limit_;
}

#pragma once

#include <tesseract/ocrclass.h>

#include <optional>
#include <string>
#include <vector>

// What the engine's work on a page costs, counted in what it reads rather
// than by the clock, so that a page's second look, and so its text, is the
// same on every run and every machine, whatever else the machine is doing.
// The unit is the CPU second of the machine that the counts were measured
// on: the engine's time there, to within a factor of two on one page, and
// closer on readings of the same page.

// The work of a step that passes over each of `pixels` once (a copy turned,
// scaled, evened out, thresholded).
double pixel_work(double pixels);
// The work of a reading's page-wide steps (thresholding, layout analysis)
// on a copy of `pixels`, besides its words.
double reading_work(double pixels);

// What reading in a language costs besides a page's pixels and words.
struct LanguageWork {
    double loading = 0;  // loading its trained data
    // A word in it against a word in English alone: each model of its
    // string besides the first reads a word where the one before is unsure.
    // Drawn lines of 16 scripts, each read with English, cost 0.5 to 3.6
    // times a word in English alone, half of them 1.1 to 1.9 times (the
    // median 1.5); the models' sizes told nothing of it (Hebrew 0.5,
    // Gujarati 3.6, at the same size).
    double recognition_scale = 1;
};

// The language work of `codes` in `data_folder`: the engine's loading, as
// their files say, grows with a model's characters and its older
// classifier's templates. Loaded first in a process, as the engine's own
// tool loads it for every image.
LanguageWork language_work(const std::string& data_folder, const std::vector<std::string>& codes);

// The work of recognising a word of `width` x `height` pixels.
double word_work(const LanguageWork& language, int width, int height);


// Counts the work of the words of the readings that it monitors, as the
// engine reaches them.
class WordWork {
public:
    explicit WordWork(const LanguageWork& language) : language_(language) {}
    WordWork(const WordWork&) = delete;
    WordWork& operator=(const WordWork&) = delete;

    // The monitor to hand the engine's Recognize: it counts each word before
    // the engine reads it, and stops the reading there once the work counted
    // passes `limit`, where one is given.
    tesseract::ETEXT_DESC* monitor(std::optional<double> limit = std::nullopt);
    double work() const { return work_; }

private:
    static bool word_reached(tesseract::ETEXT_DESC* monitor, int left, int right, int top, int bottom);
    static bool cancel(void* self, int words);

    LanguageWork language_;
    double work_ = 0;
    double limit_ = 0;
    tesseract::ETEXT_DESC monitor_;
};

#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

// An image file to read in every simple way, and the engine's language string
// to read it with ("ara+eng").
struct WayPage {
    std::string path;
    std::string language;
};

// The text of every page of `pages` read in every way of simple_ways(), with
// libtesseract on `jobs` threads, each with an engine of its own held to one
// thread: texts[page][way], the pages of a multi-page file joined by one line
// break. None where the way cannot be made of a page, where the engine cannot
// take the copy, or where the program cannot read the file. These are
// oracles, never timed, and nothing is kept for the next invocation. Fails when
// the engine cannot load a language.
std::vector<std::vector<std::optional<QString>>> read_in_simple_ways(const std::vector<WayPage>& pages, int jobs);

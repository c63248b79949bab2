#pragma once

#include <cstdint>

// When the engine's language is loaded afresh before a page. The engine keeps
// its recognizer's scratch from page to page, growing with what it has read,
// and no call of its API but a fresh load lets go of it: a page read after
// others peaks that much higher than alone (tickets.tif 14 MB higher after the
// 94 pages before it in a folder). A load costs 0.05 to 0.12 s, so only a page
// that could set the run's peak pays one: a big page larger than every page
// read since the last load. The pages after it, smaller, peak below it.
class LanguageReload {
public:
    // Whether to load the language afresh before reading a page of `pixels`.
    bool due_before(std::int64_t pixels) const;
    // A page of `pixels` is read with the language as loaded.
    void reading(std::int64_t pixels);
    // The language is loaded afresh: no page read with it yet.
    void loaded() { largest_ = 0; }

private:
    std::int64_t largest_ = 0;  // the largest page read since the last load; 0 for none
};

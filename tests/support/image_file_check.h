#pragma once

#include "app/image/decoding_budget.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

// What opening and decoding one entry's bytes gave: the pages decoded (before
// the failure, if one came) and the report of the failure that refused them.
struct DecodeOutcome {
    int pages = 0;
    std::string failure;
};

// Thrown when the image code breaks what the run relies on: anything but decoded
// pages within the size limits or a std::runtime_error with a report naming the entry.
class BrokenPromise : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The name the checked bytes carry in failure reports.
inline const std::string checked_entry_name = "entry";

// Opens `data` as the run opens an entry (ImageFile::from_bytes) and decodes
// every page (for_each_page), held to `budget`. Exceptions other than
// std::runtime_error pass through: they are faults as much as a crash is.
DecodeOutcome open_and_decode(const std::uint8_t* data, std::size_t size, const DecodingBudget& budget = {});

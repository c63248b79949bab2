#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The sizes of the parts of a trained data file that say what reading with
// it costs, from the table of offsets at its start, as the engine's own
// loader (TessdataManager) reads it; nothing for a file that has no such
// table.
struct TrainedDataContents {
    std::int64_t characters_bytes = 0;  // its character set (lstm-unicharset)
    std::int64_t templates_bytes = 0;   // the older classifier's shape templates (inttemp)
};

std::optional<TrainedDataContents> trained_data_contents(const std::string& path);

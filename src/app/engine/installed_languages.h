#pragma once

#include <string>
#include <vector>

// The languages whose trained data `data_folder` (a path ending in "/") holds,
// named and ordered as the engine's own listing names them: every
// "CODE.traineddata" as "CODE", one in a subfolder as "script/Latin", names
// beginning with "." left out, sorted.
//
// Unlike the engine's listing it ends on any folder: a folder reached twice
// (through a link back to itself, or a second link to it) is read once, and no
// deeper than installed_languages_depth folders below `data_folder`.
std::vector<std::string> installed_languages(const std::string& data_folder);

// Debian's data folder keeps its script models one level down ("script/Latin");
// three leave room for a folder of such folders, while a data folder of "/"
// (some 40,000 entries that deep) is listed in 50 ms.
inline constexpr int installed_languages_depth = 3;

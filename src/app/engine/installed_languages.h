#pragma once

#include <string>
#include <vector>

// The languages whose trained data `data_folder` (a path ending in "/") holds,
// named and ordered as the engine's own listing names them: every
// "CODE.traineddata" as "CODE", one in a subfolder as "script/Latin", one that
// a second name of that folder reaches as "alias/Latin" too, at any depth,
// names beginning with "." left out, sorted.
//
// Unlike the engine's listing it ends on any folder: a name that would run
// through a folder it has already run through (a link back to the data folder
// or to a folder above it) is cut there. Throws std::runtime_error where a
// folder cannot be opened for want of a descriptor.
std::vector<std::string> installed_languages(const std::string& data_folder);

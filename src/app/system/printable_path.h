#pragma once

#include <string>

// A path as it may stand in a one-line report: control characters and bytes
// that are not UTF-8 are written as \xNN escapes.
std::string printable_path(const std::string& path);

#pragma once

#include <string>
#include <vector>

// The paths matching the shell-style `pattern` as glob(3) matches it, in the
// order in which the folders' listings (readdir) yield them: matching folders
// in their parent's order, each folder's matches in its own. No sorting; a
// backslash is an ordinary character; names beginning with "." only where the
// pattern part itself begins with ".". A folder that does not exist, cannot be
// read or is empty gives no paths.
std::vector<std::string> list_entries(const std::string& pattern);

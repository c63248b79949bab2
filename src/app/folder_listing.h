#pragma once

#include <string>
#include <vector>

// The paths matching the shell-style `pattern` (glob(3)), in the order the folder
// listings yield them: no sorting, a backslash is an ordinary character, names
// beginning with "." only where the pattern part itself begins with ".".
// A folder that does not exist, cannot be read or is empty gives no paths.
std::vector<std::string> list_entries(const std::string& pattern);

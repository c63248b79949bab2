#pragma once

#include <string_view>

// Whether two texts differ in at most `share` of their length, white space
// aside: the edit distance between them, byte by byte, which is what a few
// characters read otherwise give in any script.
bool differs_little(std::string_view a, std::string_view b, double share);

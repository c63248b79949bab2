#pragma once

#include <string>

// A system call's failure `error` (an errno value) in words for a report, as
// strerror gives them, except where they would mislead: EMFILE, "Too many
// open files", reads as if the program had opened them without end, where a
// launcher or a login's limits allow it only a few: it names the limit
// ("too few open files are allowed: at most 11 at once").
std::string system_error_words(int error);

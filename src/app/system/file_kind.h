#pragma once

#include <string>
#include <sys/stat.h>

// Why a file of `mode` is no regular file, as a report says it: "it is a
// folder", "it is a named pipe" ...
std::string file_kind(mode_t mode);

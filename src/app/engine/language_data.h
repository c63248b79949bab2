#pragma once

#include <string>

// A language's trained data file in the engine's data folder, as found before
// the engine is given it. The engine opens and reads the file whatever it is:
// a named pipe there would block the run, and the window with it, for good.
// And it reports a file that it may not read as one that is not there.
struct LanguageDataFile {
    std::string path;
    bool exists = false;
    // Why the engine must not be given it ("it is a named pipe", "permission
    // denied"), or nothing.
    std::string unreadable;

    bool readable() const { return exists && unreadable.empty(); }
};

// The trained data of `code` ("jpn", "osd") in `data_folder` (a path ending in "/").
LanguageDataFile language_data_file(const std::string& data_folder, const std::string& code);

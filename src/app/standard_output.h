#pragma once

#include <QString>

#include <string_view>

// Writes `text` and one line end to standard output as UTF-8, whatever the locale,
// and flushes at once, so that lines appear as the run goes and a failed write
// (a full disk, a reader that has gone) is caught at the line that failed.
// Throws std::runtime_error when the line could not be written whole.
void write_line(std::string_view utf8_text);
void write_line(const QString& text);

// Makes a closed pipe an error to report instead of a signal that kills the
// program, and keeps a closed standard output closed: were descriptor 1 free,
// the next file or socket the program opens would take its place and the
// diagnostic lines would be written into it.
void protect_standard_output();

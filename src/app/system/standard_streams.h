#pragma once

#include <QString>

#include <string_view>

// Writes `text` and one line end to standard output as UTF-8, whatever the locale,
// and flushes at once, so that lines appear as the run goes and a failed write
// (a full disk, a reader that has gone) is caught at the line that failed.
// Throws std::runtime_error when the line could not be written whole.
void write_line(std::string_view utf8_text);
void write_line(const QString& text);

// Writes `utf8_text` and one line end to standard error: a note on how the
// run went that is no failure. A note that cannot be written is lost, and the
// run goes on.
void write_note(std::string_view utf8_text) noexcept;

// Makes a closed pipe, or a file at the size limit, an error to report instead
// of a signal that kills the program, and keeps a closed standard stream closed: were descriptor 0, 1 or
// 2 free, the next file or socket the program opens (the window system's
// connection, say) would take its place, and lines and reports meant for the
// stream would be written into it. Called before anything is opened.
void protect_standard_streams();

#pragma once

// Makes the fonts built into the program (cmake/bundled_fonts.cmake) available to
// every text it lays out: copies of Debian's Noto Sans Thaana that Qt takes for
// Dhivehi, which it draws as empty boxes from Debian's own files. Called once the
// QApplication exists and before any widget is made.
void load_bundled_fonts();

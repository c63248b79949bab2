#pragma once

#include <QString>

#include <functional>

// Where a run's results go besides standard output.
struct RunSinks {
    // Each recognised text, once its line is on standard output.
    std::function<void(const QString& file_txt)> add_text;
    // Asked for before the run writes " No OCR tool found" and returns: the
    // program is to end with `status` (1).
    std::function<void(int status)> end_program;
};

// The run that the Run button starts: every entry of the folder `val_en` (the
// path field's text, taken as typed; shell wildcards in it select folders)
// recognised in the language whose label is `val_lan`, in the order of the
// folders' listings. Writes the path, the pattern, the label, the engine's
// language string, the tool's name, its languages and the language it will
// use, one per line, then each text, to standard output, and hands each text
// to `sinks.add_text` after its line. Throws std::runtime_error at the first
// failure (a label not in the table, an entry that is no readable image, the
// engine failing or crashing on one, a line that cannot be written); the texts handed on before
// it stay where they went.
void transcribe_folder(const QString& val_lan, const QString& val_en, const RunSinks& sinks);

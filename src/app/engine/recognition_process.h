#pragma once

#include "app/system/child_process.h"
#include "app/system/file_descriptor.h"

#include <string>
#include <vector>

class TesseractTool;

// The entries of a run opened and recognised in a process of their own, so
// that an abort or a crash of the engine, of Leptonica or of an image decoder
// on one of them, or a file cut short while its mapping is read, ends that
// process and the run, and not the program with its window. One process a run, made before the engine loads its language:
// loading it (as the run always did) and recognising each entry are the
// process's work, and the run waits for each answer on its one thread.
class RecognitionProcess {
public:
    // Starts the process, which opens and recognises `files` in order with
    // `tool` in `ocr_language` and answers with each text, up to the first
    // failure.
    RecognitionProcess(TesseractTool& tool, const std::vector<std::string>& files, const std::string& ocr_language);
    // Ends the process if it is still at work (the run stopped early), and
    // waits for it.
    ~RecognitionProcess() = default;
    RecognitionProcess(const RecognitionProcess&) = delete;
    RecognitionProcess& operator=(const RecognitionProcess&) = delete;

    // The text of `file`, the next of `files` to be answered for, as
    // TesseractTool::recognise gives it. Throws std::runtime_error with the
    // failure that stopped the process, in the words it had there, or, when
    // the process ended without answering, a report naming `file` and how the
    // engine ended.
    std::string text_of(const std::string& file);

private:
    ChildProcess process_;
    FileDescriptor answers_;
};

// The report for a process that read `file` and ended with `wait_status`
// without answering for it, quoting `said`, the last line it wrote to its
// standard error, where it wrote one.
std::string unanswered_report(const std::string& file, int wait_status, const std::string& said);

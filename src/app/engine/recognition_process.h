#pragma once

#include "app/system/child_process.h"
#include "app/system/file_descriptor.h"

#include <optional>
#include <string>
#include <vector>

class TesseractTool;

// The entries of a run opened and recognised in a process of their own, so
// that an abort or a crash of the engine, of Leptonica or of an image decoder
// on one of them, or a file cut short while its mapping is read, ends that
// process and the run, and not the program with its window. One process a
// run, made before the engine loads its language: loading it (as the run
// always did) and recognising each entry are the process's work, and the run
// waits for each answer on its one thread.
//
// Where the program's binary answers for it (recognition_process_main) and
// the address space is limited, the process forked for a run execs that
// binary afresh: forked alone, it would carry the window's address space,
// some 600 MB of the toolkit's threads' allocation arenas and mappings, into
// every recognition, and under a limit on the address space (`prlimit --as`)
// the engine found no room for a page that its own tool reads. Elsewhere
// (no limit, or a test that runs the run in its own process) the forked
// process recognises as it is.
class RecognitionProcess {
public:
    // Starts the process, which opens and recognises `files` in order with a
    // tool of its own in `ocr_language`, knowing the languages that `tool`
    // lists, and answers with each text, up to the first failure.
    RecognitionProcess(const TesseractTool& tool, const std::vector<std::string>& files,
                       const std::string& ocr_language);
    // Ends the process if it is still at work (the run stopped early), and
    // waits for it.
    ~RecognitionProcess() = default;
    RecognitionProcess(const RecognitionProcess&) = delete;
    RecognitionProcess& operator=(const RecognitionProcess&) = delete;

    // The text of `file`, the next of `files` to be answered for, as
    // TesseractTool::recognise gives it. Throws std::runtime_error with the
    // failure that stopped the process, in the words it had there, or, when
    // the process ended without answering, a report naming `file` and how the
    // engine ended (or, where it ended while loading the language, its files).
    std::string text_of(const std::string& file);

private:
    std::string ocr_language_;
    // While the process loads the language: the files of its trained data.
    std::optional<std::string> language_files_;
    ChildProcess process_;
    FileDescriptor answers_;
};

// The report for a process that read `file` and ended with `wait_status`
// without answering for it, quoting `said`, the last line it wrote to its
// standard error, where it wrote one; a SIGKILL is the out-of-memory
// killer's where `killed_for_lack_of_memory` says so.
std::string unanswered_report(const std::string& file, int wait_status, const std::string& said,
                              bool killed_for_lack_of_memory = false);

// Called first in the program's main, before anything else is set up. Where
// this process is a run's recognition process, exec'd by RecognitionProcess,
// it recognises what it was asked to and gives the exit status for main to
// return. Otherwise it gives nothing, and the runs of this process have their
// recognition processes exec this binary from then on. The mode is asked for
// in the environment, with the descriptors to read the request from and answer
// on, and not on a command line: the program reads none.
std::optional<int> recognition_process_main();

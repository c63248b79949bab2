#include "app/engine/recognition_process.h"

#include "app/engine/language_data.h"
#include "app/engine/ocr_language.h"
#include "app/engine/ocr_tool.h"
#include "app/image/image_file.h"
#include "app/system/memory_available.h"
#include "app/system/pipe_messages.h"
#include "app/system/printable_path.h"
#include "app/system/standard_streams.h"
#include "app/system/system_error.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

extern char** environ;

namespace {

// Names the request's descriptor and the answers' in a recognition process's
// environment: "REQUEST ANSWERS".
constexpr char mode_variable[] = "FOLDER_OCR_RECOGNITION";

// The binary's main answers in the recognition mode, so a run's process may exec it.
bool binary_recognises = false;

enum Request : std::uint8_t { ocr_language_asked, installed_language, file_asked };
// A note comes before the answer for its entry, in the words the tool gave it.
enum Answer : std::uint8_t { recognised_text, failure, loading_language, language_loaded, note };

// A run's request in a file in memory, read from its start: the language string,
// the data folder's languages as the run listed them, and the entries. Throws
// std::runtime_error when it cannot be written.
FileDescriptor request_file(const TesseractTool& tool, const std::vector<std::string>& files,
                            const std::string& ocr_language)
{
    FileDescriptor request(memfd_create("recognition request", MFD_CLOEXEC));
    bool written = request.get() != -1 && send_message(request.get(), ocr_language_asked, ocr_language);
    for (const std::string& language : tool.languages())
        written = written && send_message(request.get(), installed_language, language);
    for (const std::string& file : files)
        written = written && send_message(request.get(), file_asked, file);
    if (!written || ::lseek(request.get(), 0, SEEK_SET) != 0)
        throw std::runtime_error("Cannot hand a run's entries to its recognition process: "
                                 + system_error_words(errno));
    return request;
}

// The files of `ocr_language`'s trained data, as a report lists them: "'/a/ita.traineddata', '/a/eng.traineddata'".
std::string language_files(TesseractTool& tool, const std::string& ocr_language)
{
    std::string files;
    for (const std::string& code : OcrLanguage(ocr_language).codes)
        files.append(files.empty() ? "'" : ", '")
            .append(printable_path(language_data_file(tool.data_folder(), code).path))
            .append("'");
    return files;
}

// The process's work: the language loaded, then an answer for each entry, and
// none after a failure, which stops the run there as it always did. The run is
// told when loading starts and when it is done: trained data that the engine
// aborts on, rather than rejects, ends the process before any entry is read.
// Runs no code of the window toolkit. Ends early when the run has stopped
// reading (its end of the pipe closed).
int recognise_each(TesseractTool& tool, const std::vector<std::string>& files, const std::string& ocr_language,
                   int answers) noexcept
{
    // Its own standard error is kept for the report of a crash: a note goes to the run.
    tool.send_notes_to([answers](const std::string& said) { send_message(answers, note, said); });
    try {
        if (!send_message(answers, loading_language, language_files(tool, ocr_language)))
            return 1;
        tool.load_language(ocr_language);
    } catch (const std::exception& stop) {
        return send_message(answers, failure, stop.what()) ? 0 : 1;
    }
    if (!send_message(answers, language_loaded, {}))
        return 1;
    for (const std::string& file : files) {
        std::string text;
        try {
            text = tool.recognise(ImageFile::open(file), ocr_language);
        } catch (const std::exception& stop) {
            return send_message(answers, failure, stop.what()) ? 0 : 1;
        } catch (...) {
            return send_message(answers, failure, "unknown failure") ? 0 : 1;
        }
        if (!send_message(answers, recognised_text, text))
            return 1;
    }
    return 0;
}

// What the request on `request` asks, answered on `answers`; 127 when it cannot be read.
int recognise_as_asked(int request, int answers) noexcept
{
    try {
        std::string ocr_language;
        std::vector<std::string> languages;
        std::vector<std::string> files;
        while (std::optional<PipeMessage> part = receive_message(request)) {
            if (part->kind == ocr_language_asked)
                ocr_language = std::move(part->bytes);
            else if (part->kind == installed_language)
                languages.push_back(std::move(part->bytes));
            else
                files.push_back(std::move(part->bytes));
        }
        ::close(request);
        TesseractTool tool(std::move(languages));
        return recognise_each(tool, files, ocr_language, answers);
    } catch (...) {
        return 127;
    }
}

}  // namespace

RecognitionProcess::RecognitionProcess(const TesseractTool& tool, const std::vector<std::string>& files,
                                       const std::string& ocr_language)
    : ocr_language_(ocr_language)
{
    const FileDescriptor request = request_file(tool, files, ocr_language);
    Pipe pipe = make_pipe();
    const int answers = pipe.write_end.get();
    const int unread = pipe.read_end.get();
    // Started afresh only where the address space is limited: there the
    // window's would leave the engine too little, and elsewhere it is
    // address space only, while starting the binary afresh costs 0.017 s of
    // CPU a run (6 % of a page of 40-pixel text read in 0.28 s).
    const bool afresh = binary_recognises && address_space_limited();
    // Made before the fork: between fork and exec the child of a process
    // with many threads may only make calls that take no lock.
    std::vector<std::string> environment;
    std::vector<char*> environment_pointers;
    if (afresh) {
        for (char** variable = environ; *variable; ++variable)
            environment.emplace_back(*variable);
        environment.push_back(std::string(mode_variable) + "=" + std::to_string(request.get()) + " "
                              + std::to_string(answers));
        for (std::string& variable : environment)
            environment_pointers.push_back(variable.data());
        environment_pointers.push_back(nullptr);
    }
    process_ = ChildProcess([&] {
        ::close(unread);
        if (!afresh)
            return recognise_as_asked(request.get(), answers);
        ::fcntl(request.get(), F_SETFD, 0);
        ::fcntl(answers, F_SETFD, 0);
        char* const arguments[] = {const_cast<char*>("folder-ocr"), nullptr};
        ::execve("/proc/self/exe", arguments, environment_pointers.data());
        // Into the report of the process's end, which has nothing else to tell.
        const char said[] = "cannot start the program again as the recognition process\n";
        const ssize_t written = ::write(STDERR_FILENO, said, sizeof said - 1);
        static_cast<void>(written);
        return 127;
    });
    answers_ = std::move(pipe.read_end);
    // The process's end of the pipe closes here: once the process has gone,
    // reading then meets the end of the pipe instead of waiting for good.
}

std::string RecognitionProcess::text_of(const std::string& file)
{
    while (std::optional<PipeMessage> answer = receive_message(answers_.get())) {
        if (answer->kind == note)
            write_note(answer->bytes);
        else if (answer->kind == loading_language)
            language_files_ = std::move(answer->bytes);
        else if (answer->kind == language_loaded)
            language_files_.reset();
        else if (answer->kind == recognised_text)
            return std::move(answer->bytes);
        else
            throw std::runtime_error(answer->bytes);
    }
    const int status = process_.wait();
    const bool out_of_memory = process_.killed_for_lack_of_memory();
    // Such as the assertion that failed, which the engine writes as it aborts.
    const std::string said = process_.last_error_line();
    if (language_files_)
        throw std::runtime_error("The OCR engine stopped while loading the language data for '" + ocr_language_ + "' ("
                                 + process_end_words(status, out_of_memory) + ")" + (said.empty() ? "" : ": " + said)
                                 + ". Some of it may be damaged: " + *language_files_);
    throw std::runtime_error(unanswered_report(file, status, said, out_of_memory));
}

std::string unanswered_report(const std::string& file, int wait_status, const std::string& said,
                              bool killed_for_lack_of_memory)
{
    // An image is read from its file's mapping, and reading a page of it that
    // the file no longer has, or that the disk cannot give, raises SIGBUS; the
    // engine's own data is read into memory, and raises none.
    const std::string end = process_end_words(wait_status, killed_for_lack_of_memory);
    if (WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == SIGBUS)
        return "Cannot read '" + printable_path(file)
               + "' as an image: the file was cut short while it was being read, or its disk failed to give it (" + end
               + ")";
    return "Cannot recognise '" + printable_path(file) + "': the OCR engine stopped on this image (" + end + ")"
           + (said.empty() ? "" : ": " + said);
}

std::optional<int> recognition_process_main()
{
    const char* asked = std::getenv(mode_variable);
    if (!asked) {
        binary_recognises = true;
        return std::nullopt;
    }
    int request = -1;
    int answers = -1;
    const bool named = std::sscanf(asked, "%d %d", &request, &answers) == 2;
    // Not for the engine's or a decoder's processes, should they start any.
    ::unsetenv(mode_variable);
    // Only a run's own request, a file in memory, and its pipe make this a
    // recognition process: a variable left in the environment by anything
    // else starts the window as ever.
    struct stat request_file {}, answers_pipe {};
    if (!named || ::fstat(request, &request_file) != 0 || !S_ISREG(request_file.st_mode)
        || ::fstat(answers, &answers_pipe) != 0 || !S_ISFIFO(answers_pipe.st_mode)) {
        binary_recognises = true;
        return std::nullopt;
    }
    return recognise_as_asked(request, answers);
}

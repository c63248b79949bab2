#include "app/engine/recognition_process.h"

#include "app/engine/ocr_tool.h"
#include "app/image/image_file.h"
#include "app/system/pipe_messages.h"
#include "app/system/printable_path.h"

#include <unistd.h>

#include <cstdint>
#include <exception>
#include <stdexcept>

namespace {

enum Answer : std::uint8_t { recognised_text, failure };

// The process's work: an answer for each entry, and none after a failure,
// which stops the run there as it always did. Runs no code of the window
// toolkit. Ends early when the run has stopped reading (its end of the pipe closed).
int recognise_each(TesseractTool& tool, const std::vector<std::string>& files, const std::string& ocr_language,
                   int answers) noexcept
{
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

}  // namespace

RecognitionProcess::RecognitionProcess(TesseractTool& tool, const std::vector<std::string>& files,
                                       const std::string& ocr_language)
{
    Pipe pipe = make_pipe();
    const int answers = pipe.write_end.get();
    const int unread = pipe.read_end.get();
    process_ = ChildProcess([&] {
        ::close(unread);
        return recognise_each(tool, files, ocr_language, answers);
    });
    answers_ = std::move(pipe.read_end);
    // The process's end of the pipe closes here: once the process has gone,
    // reading then meets the end of the pipe instead of waiting for good.
}

std::string RecognitionProcess::text_of(const std::string& file)
{
    if (std::optional<PipeMessage> answer = receive_message(answers_.get())) {
        if (answer->kind == recognised_text)
            return std::move(answer->bytes);
        throw std::runtime_error(answer->bytes);
    }
    std::string report = "Cannot recognise '" + printable_path(file) + "': the OCR engine stopped on this image ("
                         + process_end_words(process_.wait(), process_.killed_for_lack_of_memory()) + ")";
    // Such as the assertion that failed, which the engine writes as it aborts.
    if (const std::string said = process_.last_error_line(); !said.empty())
        report.append(": ").append(said);
    throw std::runtime_error(report);
}

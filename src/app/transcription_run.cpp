#include "app/transcription_run.h"

#include "app/engine/ocr_tool.h"
#include "app/engine/recognition_process.h"
#include "app/system/folder_listing.h"
#include "app/system/standard_streams.h"
#include "languages/language_table.h"

#include <QFile>

#include <stdexcept>
#include <string_view>

void transcribe_folder(const QString& val_lan, const QString& val_en, const RunSinks& sinks)
{
    const auto found = lang_list2.constFind(val_lan);
    if (found == lang_list2.cend())
        throw std::runtime_error("No OCR language for '" + val_lan.toStdString()
                                 + "': choose one of the languages of the list");
    const QString val_lan2 = found.value();
    const QString val_en2 = val_en + QStringLiteral("/*");

    write_line(val_en);
    write_line(val_en2);
    write_line(val_lan);
    write_line(val_lan2);

    const std::unique_ptr<TesseractTool> tool = usable_ocr_tool();
    if (!tool) {
        // The end is asked for first: it stands even if the line cannot be written.
        sinks.end_program(1);
        write_line(std::string_view(" No OCR tool found"));
        return;
    }
    write_line("Will use tool '" + tool->name() + "'");
    const std::vector<std::string>& langs = tool->languages();
    write_line("Available languages: " + joined_languages(langs));
    write_line(QStringLiteral("Will use lang '") + val_lan2 + QLatin1Char('\''));

    const std::string ocr_language = val_lan2.toStdString();
    const std::vector<std::string> files = list_entries(QFile::encodeName(val_en2).toStdString());
    // Nothing to read, no process to read it in.
    if (files.empty())
        return;
    RecognitionProcess recognition(*tool, files, ocr_language);
    for (const std::string& file : files) {
        const QString file_txt = QString::fromStdString(recognition.text_of(file));
        write_line(file_txt);
        sinks.add_text(file_txt);
    }
}

#include "app/transcription_run.h"
#include "test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <tesseract/baseapi.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

// The run as the Run button starts it, called with the two texts a user gives:
// the label in the language box and the folder in the path field.

namespace {

struct RunOutput {
    QStringList stdout_lines;  // without the final empty piece after the last line end
    QStringList texts;         // as handed on for the result area
    QString failure;           // the description of the failure that stopped the run
    int end_status = -1;       // the program's end, if the run asked for it
};

RunOutput run(const QString& label, const QString& folder)
{
    RunOutput output;
    StreamCapture out(1);
    try {
        transcribe_folder(label, folder, {[&](const QString& text) { output.texts << text; },
                                          [&](int status) { output.end_status = status; }});
    } catch (const std::runtime_error& failure) {
        output.failure = QString::fromUtf8(failure.what());
    }
    output.stdout_lines = out.text().split(QLatin1Char('\n'));
    if (output.stdout_lines.constLast().isEmpty())
        output.stdout_lines.removeLast();
    return output;
}

const QString english = QStringLiteral("01_英語 / English");

}  // namespace

class TranscriptionRunTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void english_folder_gives_the_diagnostic_lines_then_the_texts();
    void an_image_without_text_gives_an_empty_line();
    void japanese_lines_are_recognised();
    void a_large_folder_is_read_in_listing_order_up_to_its_first_bad_entry();
    void a_label_not_in_the_table_stops_before_any_output_data();
    void a_label_not_in_the_table_stops_before_any_output();
    void a_bad_entry_stops_the_run_there_data();
    void a_bad_entry_stops_the_run_there();
    void missing_language_data_stops_at_the_first_entry();
    void an_engine_abort_stops_the_run_at_its_entry();
    void an_engine_abort_on_language_data_names_its_files();
    void no_trained_data_ends_the_program_after_the_four_lines();
    void a_failed_write_hands_on_nothing();

private:
    void expect_a_good_run_after();
    QString folder_with(const QString& name, const std::vector<std::pair<QString, QImage>>& images);

    QTemporaryDir work_;
    QString english_folder_;
};

QString TranscriptionRunTest::folder_with(const QString& name, const std::vector<std::pair<QString, QImage>>& images)
{
    const QString folder = work_.filePath(name);
    QDir().mkpath(folder);
    for (const auto& [file, image] : images)
        save_image(image, folder + QLatin1Char('/') + file);
    return folder;
}

void TranscriptionRunTest::initTestCase()
{
    QVERIFY(work_.isValid());
    // Under a chosen locale, make sure the toolkit really took it from the environment.
    if (qEnvironmentVariableIsSet("LC_ALL"))
        QCOMPARE(QString::fromLatin1(setlocale(LC_NUMERIC, nullptr)), qEnvironmentVariable("LC_ALL"));
    english_folder_ = folder_with(
        QStringLiteral("english"),
        {{QStringLiteral("fox.png"),
          text_image({QStringLiteral("The quick brown fox jumps"), QStringLiteral("over the lazy dog.")})},
         {QStringLiteral("jugs.tif"), text_image({QStringLiteral("Pack my box with five dozen liquor jugs.")})}});
}

void TranscriptionRunTest::english_folder_gives_the_diagnostic_lines_then_the_texts()
{
    const RunOutput output = run(english, english_folder_);
    QCOMPARE(output.failure, QString());
    const QStringList names = listed_names(english_folder_);
    QCOMPARE(names.size(), 2);
    QStringList texts;
    for (const QString& name : names)
        texts << cli_text(english_folder_ + QLatin1Char('/') + name, QStringLiteral("eng"));
    QCOMPARE(output.stdout_lines.mid(0, 7),
             QStringList({english_folder_, english_folder_ + QStringLiteral("/*"), english, QStringLiteral("eng"),
                          QStringLiteral("Will use tool 'Tesseract %1'").arg(tesseract::TessBaseAPI::Version()),
                          QStringLiteral("Available languages: ") + cli_languages().join(QStringLiteral(", ")),
                          QStringLiteral("Will use lang 'eng'")}));
    QCOMPARE(output.stdout_lines.mid(7).join(QLatin1Char('\n')), texts.join(QLatin1Char('\n')));
    QCOMPARE(output.texts.join(QLatin1Char('\n')), texts.join(QLatin1Char('\n')));
    QCOMPARE(output.end_status, -1);
}

void TranscriptionRunTest::an_image_without_text_gives_an_empty_line()
{
    const QString folder = folder_with(QStringLiteral("blank"), {{QStringLiteral("blank.png"), blank_image()}});
    const RunOutput output = run(english, folder);
    QCOMPARE(output.failure, QString());
    QCOMPARE(output.stdout_lines.size(), 8);
    QCOMPARE(output.stdout_lines.at(7), QString());
    QCOMPARE(output.texts, QStringList{QString()});
}

void TranscriptionRunTest::japanese_lines_are_recognised()
{
    const QStringList lines = {QStringLiteral("日本語の文字を読み取ります"), QStringLiteral("今日は良い天気です")};
    const QString folder = folder_with(QStringLiteral("日本語 フォルダ"), {{QStringLiteral("日本語.png"), text_image(lines, japanese_font, 48)}});
    const RunOutput output = run(QStringLiteral("00_日本語 / Japanese"), folder);
    QCOMPARE(output.failure, QString());
    QCOMPARE(output.stdout_lines.at(0), folder);
    QCOMPARE(output.stdout_lines.at(3), QStringLiteral("jpn+eng"));
    QCOMPARE(output.stdout_lines.at(6), QStringLiteral("Will use lang 'jpn+eng'"));
    // The engine sets blanks between Japanese characters; the characters are what count.
    QString text = output.stdout_lines.mid(7).join(QLatin1Char('\n'));
    text.remove(QLatin1Char(' '));
    QCOMPARE(text, lines.join(QLatin1Char('\n')));
    QCOMPARE(text, cli_text(folder + QStringLiteral("/日本語.png"), QStringLiteral("jpn+eng")).remove(QLatin1Char(' ')));
}

void TranscriptionRunTest::a_large_folder_is_read_in_listing_order_up_to_its_first_bad_entry()
{
    // Far past the 64 names where glob(3) leaves the listing's order. The entry
    // that the listing yields 151st is then overwritten with text, which keeps
    // its place: the run must stop there and nowhere else.
    constexpr int pages = 200;
    constexpr int good_before_bad = 150;
    const QString folder = work_.filePath(QStringLiteral("pages"));
    QVERIFY(QDir().mkpath(folder));
    for (int page = 1; page <= pages; ++page)
        save_image(text_image({QStringLiteral("Page %1").arg(page)}), folder + QStringLiteral("/page %1.png").arg(page));
    const QStringList names = listed_names(folder);
    QCOMPARE(names.size(), pages);
    const QString bad = folder + QLatin1Char('/') + names.at(good_before_bad);
    write_file(bad, "Not an image\n");
    QCOMPARE(listed_names(folder), names);

    QStringList texts;
    for (const QString& name : names.mid(0, good_before_bad))
        texts << QStringLiteral("Page ") + name.section(QLatin1Char(' '), 1).chopped(4);
    const RunOutput output = run(english, folder);
    qInfo("%d entries, listed from %s to %s; %lld texts, from \"%s\" to \"%s\"; stopped at %s", pages,
          qPrintable(names.constFirst()), qPrintable(names.constLast()), output.stdout_lines.size() - 7,
          qPrintable(output.stdout_lines.value(7)), qPrintable(output.stdout_lines.constLast()),
          qPrintable(names.at(good_before_bad)));
    QCOMPARE(output.stdout_lines.mid(7), texts);
    QCOMPARE(output.failure,
             QStringLiteral("Cannot read '%1' as an image: its content is not in an image format that can be read").arg(bad));
    QCOMPARE(output.texts, texts);
}

void TranscriptionRunTest::expect_a_good_run_after()
{
    const RunOutput output = run(english, english_folder_);
    QCOMPARE(output.failure, QString());
    QCOMPARE(output.stdout_lines.size(), 10);  // the fox spans two lines
    QCOMPARE(output.texts.size(), 2);
}

void TranscriptionRunTest::a_label_not_in_the_table_stops_before_any_output_data()
{
    QTest::addColumn<QString>("label");
    QTest::newRow("empty language box") << QString();
    QTest::newRow("label with a trailing blank") << QStringLiteral("01_英語 / English ");
    QTest::newRow("typed text") << QStringLiteral("English");
}

void TranscriptionRunTest::a_label_not_in_the_table_stops_before_any_output()
{
    QFETCH(QString, label);
    const RunOutput output = run(label, english_folder_);
    QCOMPARE(output.stdout_lines, QStringList());
    QCOMPARE(output.failure,
             QStringLiteral("No OCR language for '%1': choose one of the languages of the list").arg(label));
    QCOMPARE(output.texts, QStringList());
    expect_a_good_run_after();
}

void TranscriptionRunTest::a_bad_entry_stops_the_run_there_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("reason");
    QTest::newRow("subfolder") << "sub" << "it is a folder";
    QTest::newRow("text file") << "notes.png" << "its content is not in an image format that can be read";
    QTest::newRow("zero-byte file") << "empty.png" << "the file is empty";
    QTest::newRow("truncated PNG") << "cut.png" << "the image data cannot be decoded (damaged or cut short)";
    QTest::newRow("named pipe") << "pipe" << "it is a named pipe";
    // System error texts come in the user's language.
    QTest::newRow("broken symbolic link") << "link.png" << QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::newRow("oversized header") << "huge.png"
                                      << "the image is 30000 x 30000 pixels: decoding it would hold 6009 MB at once, "
                                         "more than the limit of 2049 MB";
    QTest::newRow("PDF") << "paper.pdf" << "a PDF document, not an image";
}

void TranscriptionRunTest::a_bad_entry_stops_the_run_there()
{
    QFETCH(QString, entry);
    QFETCH(QString, reason);
    // One bad entry beside a good one: whichever the listing yields first decides
    // whether the good text comes before the failure.
    const QString folder = folder_with(QStringLiteral("bad ") + QTest::currentDataTag(),
                                       {{QStringLiteral("good.png"), text_image({QStringLiteral("Good text")})}});
    const QString path = folder + QLatin1Char('/') + entry;
    if (entry == QLatin1String("sub"))
        QVERIFY(QDir().mkpath(path));
    else if (entry == QLatin1String("notes.png"))
        write_file(path, "some notes\n");
    else if (entry == QLatin1String("empty.png"))
        write_file(path, {});
    else if (entry == QLatin1String("cut.png"))
        write_file(path, file_bytes(folder + QStringLiteral("/good.png")).chopped(300));
    else if (entry == QLatin1String("pipe"))
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (entry == QLatin1String("link.png"))
        QVERIFY(QFile::link(folder + QStringLiteral("/gone.png"), path));
    else if (entry == QLatin1String("huge.png"))
        write_file(path, png_declaring(30000, 30000, true));
    else if (entry == QLatin1String("paper.pdf"))
        write_file(path, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    const bool good_first = listed_names(folder).constFirst() == QLatin1String("good.png");

    const RunOutput output = run(english, folder);
    QCOMPARE(output.stdout_lines.size(), good_first ? 8 : 7);
    QCOMPARE(output.stdout_lines.at(6), QStringLiteral("Will use lang 'eng'"));
    QCOMPARE(output.failure, QStringLiteral("Cannot read '%1' as an image: %2").arg(path, reason));
    QCOMPARE(output.texts, good_first ? QStringList{QStringLiteral("Good text")} : QStringList());
    expect_a_good_run_after();
}

void TranscriptionRunTest::missing_language_data_stops_at_the_first_entry()
{
    const ScopedEnvironment data("TESSDATA_PREFIX",
                                 QFile::encodeName(data_folder_with(work_.filePath(QStringLiteral("english data")),
                                                                    {QStringLiteral("eng")})));
    const RunOutput output = run(QStringLiteral("02_ヒンディー語 / Hindi"), english_folder_);
    QCOMPARE(output.stdout_lines.size(), 7);
    QCOMPARE(output.stdout_lines.at(5), QStringLiteral("Available languages: eng"));
    QCOMPARE(output.stdout_lines.at(6), QStringLiteral("Will use lang 'hin+eng'"));
    QCOMPARE(output.failure, QStringLiteral("The OCR engine cannot load the language data of 'hin' for 'hin+eng' "
                                            "(installed: eng). Install the package tesseract-ocr-hin."));
    QCOMPARE(output.texts, QStringList());
    expect_a_good_run_after();
}

void TranscriptionRunTest::an_engine_abort_stops_the_run_at_its_entry()
{
    // Italian's trained data damaged so that the engine aborts at the first
    // lower-case letter it recognises: of three pages in the listing's order,
    // in capitals, in lower case and in capitals again, the first is read and
    // the second ends the run, and only the run.
    const QString data = data_folder_with(work_.filePath(QStringLiteral("cut data")), {QStringLiteral("eng")});
    write_trained_data_cut_before_lower_case(data, QStringLiteral("ita"));
    const ScopedEnvironment prefix("TESSDATA_PREFIX", QFile::encodeName(data));
    const QString folder = work_.filePath(QStringLiteral("abort"));
    const QStringList pages = write_in_listing_order(
        folder, {text_image({QStringLiteral("FIRST PAGE 2024")}), text_image({QStringLiteral("the second page")}),
                 text_image({QStringLiteral("THIRD PAGE")})});
    const QString first_text = cli_text(pages.at(0), QStringLiteral("ita+eng"));
    QVERIFY2(first_text.contains(QStringLiteral("FIRST PAGE")), qPrintable(first_text));

    const RunOutput output = run(QStringLiteral("020_イタリア語 / Italy"), folder);
    qInfo("%s", qPrintable(output.failure));
    QCOMPARE(output.stdout_lines.size(), 8);
    QCOMPARE(output.stdout_lines.at(6), QStringLiteral("Will use lang 'ita+eng'"));
    QCOMPARE(output.stdout_lines.at(7), first_text);
    QCOMPARE(output.texts, QStringList{first_text});
    // Then what the engine wrote as it aborted, the failed assertion.
    QVERIFY2(output.failure.startsWith(QStringLiteral("Cannot recognise '%1': the OCR engine stopped on this image "
                                                      "(it aborted): ")
                                           .arg(pages.at(1))),
             qPrintable(output.failure));
    QVERIFY2(output.failure.contains(QStringLiteral("Assert failed")), qPrintable(output.failure));
    expect_a_good_run_after();
}

void TranscriptionRunTest::an_engine_abort_on_language_data_names_its_files()
{
    // Italian's trained data the English model with a byte of its table of
    // contents flipped, the low byte of where its second entry after the LSTM
    // model starts: the engine fails an assertion as it loads the model, before
    // any page.
    const QString data = data_folder_with(work_.filePath(QStringLiteral("flipped data")), {QStringLiteral("eng")});
    QByteArray italian = file_bytes(system_tessdata() + QStringLiteral("/eng.traineddata"));
    constexpr int second_start_after_the_model = 4 + 8 * 18;
    italian[second_start_after_the_model] = char(~italian[second_start_after_the_model]);
    write_file(data + QStringLiteral("/ita.traineddata"), italian);
    const ScopedEnvironment prefix("TESSDATA_PREFIX", QFile::encodeName(data));

    const RunOutput output = run(QStringLiteral("020_イタリア語 / Italy"), english_folder_);
    qInfo("%s", qPrintable(output.failure));
    QCOMPARE(output.stdout_lines.size(), 7);
    QCOMPARE(output.texts, QStringList());
    QVERIFY2(output.failure.startsWith(
                 QStringLiteral("The OCR engine stopped while loading the language data for 'ita+eng' (it aborted): ")),
             qPrintable(output.failure));
    QVERIFY2(output.failure.contains(QStringLiteral("Assert failed")), qPrintable(output.failure));
    const QString files = QStringLiteral("'%1/ita.traineddata', '%1/eng.traineddata'").arg(data);
    QVERIFY2(output.failure.endsWith(QStringLiteral(". Some of it may be damaged: ") + files), qPrintable(output.failure));
    expect_a_good_run_after();
}

void TranscriptionRunTest::no_trained_data_ends_the_program_after_the_four_lines()
{
    QTemporaryDir empty_data;
    QVERIFY(empty_data.isValid());
    const ScopedEnvironment data("TESSDATA_PREFIX", QFile::encodeName(empty_data.path()));
    const RunOutput output = run(english, english_folder_);
    QCOMPARE(output.stdout_lines, QStringList({english_folder_, english_folder_ + QStringLiteral("/*"), english,
                                               QStringLiteral("eng"), QStringLiteral(" No OCR tool found")}));
    QCOMPARE(output.end_status, 1);
    QCOMPARE(output.failure, QString());
    QCOMPARE(output.texts, QStringList());
}

void TranscriptionRunTest::a_failed_write_hands_on_nothing()
{
    QStringList texts;
    QString failure;
    {
        const int full = open("/dev/full", O_WRONLY);
        QVERIFY(full != -1);
        const int saved = dup(1);
        dup2(full, 1);
        close(full);
        try {
            transcribe_folder(english, english_folder_, {[&](const QString& text) { texts << text; }, [](int) {}});
        } catch (const std::runtime_error& error) {
            failure = QString::fromUtf8(error.what());
        }
        dup2(saved, 1);
        close(saved);
    }
    QCOMPARE(failure,
             QStringLiteral("Cannot write to standard output: %1").arg(QString::fromLocal8Bit(std::strerror(ENOSPC))));
    QCOMPARE(texts, QStringList());
    expect_a_good_run_after();
}

QTEST_MAIN(TranscriptionRunTest)
#include "transcription_run_test.moc"

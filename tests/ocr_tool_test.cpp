#include "app/engine/installed_languages.h"
#include "app/engine/ocr_tool.h"
#include "app/image/image_file.h"
#include "app/system/file_descriptor.h"
#include "heif_files.h"
#include "languages/language_table.h"
#include "test_support.h"
#include "test_time.h"
#include "transparent_images.h"

#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <tiffio.h>

#include <stdexcept>
#include <fcntl.h>
#include <unistd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace {

std::vector<std::string> std_strings(const QStringList& strings)
{
    std::vector<std::string> converted;
    for (const QString& string : strings)
        converted.push_back(string.toStdString());
    return converted;
}

// Compared as Qt's lists, so that a failure shows where they differ.
QStringList qt_strings(const std::vector<std::string>& strings)
{
    QStringList converted;
    for (const std::string& string : strings)
        converted.append(QString::fromStdString(string));
    return converted;
}

// Writes the image out and opens it by its path; encodeName turns the path into the bytes that the
// file system uses.
ImageFile image_of(const QImage& image, const QString& path)
{
    save_image(image, path);
    return ImageFile::open(QFile::encodeName(path).toStdString());
}

// Ends those entries of installed_languages_are_listed_once_data() that stand for sockets; the
// test chops off this many characters to get the path to bind.
const QString socket_mark = QStringLiteral(" (socket)");

// Binds a socket at `path`, which stays there once its descriptor is closed.
bool made_socket(const QString& path)
{
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The ">=" keeps one byte for the terminating zero, which is already there because the address
    // was zero-initialised. A name exactly as long as sun_path is refused, and so is a longer one,
    // which would be copied past its end.
    if (socket.get() < 0 || std::size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    std::copy(name.begin(), name.end(), address.sun_path);
    return ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

}  // namespace

class OcrToolTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void one_tool_named_by_the_engine_with_its_languages();
    void installed_languages_are_listed_once_data();
    void installed_languages_are_listed_once();
    void a_folder_is_read_by_a_name_that_opens_it();
    void listing_the_root_folder_ends();
    void every_language_of_the_table_loads_data();
    void every_language_of_the_table_loads();
    void missing_language_data_fails_data();
    void missing_language_data_fails();
    void language_data_that_is_no_regular_file_fails_at_once_data();
    void language_data_that_is_no_regular_file_fails_at_once();
    void damaged_language_data_is_named_as_damaged_data();
    void damaged_language_data_is_named_as_damaged();
    void no_trained_data_means_no_tool_data();
    void no_trained_data_means_no_tool();
    void running_out_of_memory_is_reported_data();
    void running_out_of_memory_is_reported();
    void pages_of_a_tiff_are_joined_by_one_line_break_data();
    void pages_of_a_tiff_are_joined_by_one_line_break();
    void page_layout_is_read_as_the_command_line_tool_reads_it_data();
    void page_layout_is_read_as_the_command_line_tool_reads_it();
    void tiled_tiff_is_read_as_the_command_line_tool_reads_its_strips_data();
    void tiled_tiff_is_read_as_the_command_line_tool_reads_its_strips();
    void heif_is_read_as_the_command_line_tool_reads_it_decoded_to_png_data();
    void heif_is_read_as_the_command_line_tool_reads_it_decoded_to_png();
    void dark_text_on_a_transparent_layer_reads_as_on_paper_data();
    void dark_text_on_a_transparent_layer_reads_as_on_paper();

private:
    // Shared by all tests of the class and removed with the object. File names in it are reused,
    // "hello.png" for example, so a test should write what it reads and not count on what an
    // earlier one left.
    QTemporaryDir work_;
    // A data folder that holds English and nothing else, filled once in initTestCase() and used
    // where other languages have to be missing.
    QString english_only_;
};

void OcrToolTest::initTestCase()
{
    // Qt Test runs none of the test functions when initTestCase() fails, so they need not check
    // the folder again.
    QVERIFY(work_.isValid());
    // Some cases run as nobody, who must reach their files.
    make_reachable_by_anyone(work_.path());
    english_only_ = data_folder_with(work_.filePath(QStringLiteral("english-only")), {QStringLiteral("eng")});
}

void OcrToolTest::one_tool_named_by_the_engine_with_its_languages()
{
    const auto tool = usable_ocr_tool();
    QVERIFY(tool);
    // The expected version comes from the linked library and the expected languages from the
    // command line tool, so an update of the engine or another language pack needs no change here.
    QCOMPARE(tool->name(), std::string("Tesseract ") + tesseract::TessBaseAPI::Version());
    QCOMPARE(tool->languages(), std_strings(cli_languages()));
}

void OcrToolTest::installed_languages_are_listed_once_data()
{
    // Made in a fresh folder whose "tessdata" is the data folder: "name" an empty
    // file, "name/" a folder, "name -> target" a symbolic link, "name (socket)" a
    // socket bound there.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("unrelated_files");  // that many more files in the data folder
    QTest::addColumn<QStringList>("languages");
    // The engine's own listing ends on this folder and lists the same.
    QTest::addColumn<bool>("as_the_engine_lists");
    QTest::newRow("subfolder, hidden names, names that only look alike")
        << QStringList{"tessdata/eng.traineddata", "tessdata/jpn.traineddata", "tessdata/script/Latin.traineddata",
                       "tessdata/configs/", "tessdata/notes.txt", "tessdata/.hidden.traineddata",
                       "tessdata/.hidden/deu.traineddata", "tessdata/eng.traineddata.bak", "tessdata/a.traineddata/"}
        << 0 << QStringList{"eng", "jpn", "script/Latin"} << true;
    QTest::newRow("link to a folder elsewhere")
        << QStringList{"tessdata/eng.traineddata", "elsewhere/deu.traineddata", "tessdata/best -> ../elsewhere"} << 0
        << QStringList{"best/deu", "eng"} << true;
    // The engine names what stat cannot see as a file.
    QTest::newRow("dangling link named as trained data")
        << QStringList{"tessdata/eng.traineddata", "tessdata/gone.traineddata -> nowhere"} << 0
        << QStringList{"eng", "gone"} << true;
    QTest::newRow("three thousand unrelated files") << QStringList{"tessdata/eng.traineddata"} << 3000
                                                    << QStringList{"eng"} << true;
    QTest::newRow("three folders deep, four and twelve")
        << QStringList{"tessdata/eng.traineddata", "tessdata/a/b/c/three.traineddata", "tessdata/a/b/c/d/four.traineddata",
                       "tessdata/a/b/c/d/e/f/g/h/i/j/k/l/twelve.traineddata"}
        << 0 << QStringList{"a/b/c/d/e/f/g/h/i/j/k/l/twelve", "a/b/c/d/four", "a/b/c/three", "eng"} << true;
    // The engine lists a folder's data under each of its names, and loads it by any of them.
    QTest::newRow("three names for one folder")
        << QStringList{"tessdata/script/Latin.traineddata", "tessdata/alias -> script", "tessdata/zeta -> script"} << 0
        << QStringList{"alias/Latin", "script/Latin", "zeta/Latin"} << true;
    QTest::newRow("a second name below, for a folder reached first elsewhere")
        << QStringList{"tessdata/c/C.traineddata", "tessdata/a/b/side -> ../../c"} << 0
        << QStringList{"a/b/side/C", "c/C"} << true;
    // A socket's or a block device's type shares the folder bit, and the engine takes them for folders.
    QTest::newRow("socket named as trained data")
        << QStringList{"tessdata/eng.traineddata", "tessdata/jpn.traineddata (socket)"} << 0 << QStringList{"eng"}
        << true;
    QTest::newRow("self -> .") << QStringList{"tessdata/eng.traineddata", "tessdata/self -> ."} << 0
                               << QStringList{"eng"} << false;
    QTest::newRow("a -> . and b -> .") << QStringList{"tessdata/eng.traineddata", "tessdata/a -> .", "tessdata/b -> ."}
                                       << 0 << QStringList{"eng"} << false;
    QTest::newRow("loop through two folders")
        << QStringList{"tessdata/eng.traineddata", "tessdata/x/y/back -> ../.."} << 0 << QStringList{"eng"} << false;
    // Each is reached a second time through the other, and cut only when it would come round again.
    QTest::newRow("two folders linking to each other")
        << QStringList{"tessdata/p/P.traineddata", "tessdata/r/R.traineddata", "tessdata/p/q -> ../r",
                       "tessdata/r/s -> ../p"}
        << 0 << QStringList{"p/P", "p/q/R", "r/R", "r/s/P"} << false;
    // 2^40 ways down a chain that leads to no trained data: none is spelt out
    // (2^30 took 51 s to spell).
    QStringList chain{"tessdata/eng.traineddata"};
    for (int folder = 0; folder <= 40; ++folder) {
        chain << QStringLiteral("tessdata/d%1/").arg(folder);
        if (folder < 40)
            for (const char* link : {"a", "b"})
                chain << QStringLiteral("tessdata/d%1/%2 -> ../d%3").arg(folder).arg(QLatin1String(link)).arg(folder + 1);
    }
    QTest::newRow("two links to the next folder, down a chain of 41") << chain << 0 << QStringList{"eng"} << false;
}

void OcrToolTest::installed_languages_are_listed_once()
{
    QFETCH(QStringList, entries);
    QFETCH(int, unrelated_files);
    QFETCH(QStringList, languages);
    QFETCH(bool, as_the_engine_lists);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QDir root(folder.path());
    QVERIFY(root.mkdir(QStringLiteral("tessdata")));
    for (const QString& entry : entries) {
        // An entry without an arrow gives a list of one, so constFirst() is the path to create in
        // either case.
        const QStringList link = entry.split(QStringLiteral(" -> "));
        QVERIFY(root.mkpath(QFileInfo(root.filePath(link.constFirst())).path()));
        // The target is stored as written and need not exist, which is how the dangling link is
        // made and why a link may precede its target in the list.
        if (link.size() == 2)
            QCOMPARE(symlink(QFile::encodeName(link.constLast()).constData(),
                             QFile::encodeName(root.filePath(link.constFirst())).constData()),
                     0);
        else if (entry.endsWith(socket_mark))
            QVERIFY(made_socket(root.filePath(entry.chopped(socket_mark.size()))));
        else if (entry.endsWith(QLatin1Char('/')))
            QVERIFY(root.mkpath(entry));
        else
            write_file(root.filePath(entry), {});
    }
    for (int file = 0; file < unrelated_files; ++file)
        write_file(root.filePath(QStringLiteral("tessdata/page %1.png").arg(file)), {});

    // Set before the tool and the engine are made, since neither is handed a folder: the tool is
    // constructed without arguments and Init() gets a null path.
    const ScopedEnvironment data("TESSDATA_PREFIX", QFile::encodeName(root.filePath(QStringLiteral("tessdata"))));
    TesseractTool tool;
    QCOMPARE(qt_strings(tool.languages()), languages);
    if (as_the_engine_lists) {
        tesseract::TessBaseAPI engine;
        // Comes before Init() so that the engine's messages about the empty language go to
        // /dev/null as well. The result of Init() is not checked; the call is there to settle the
        // data folder, which the listing needs.
        engine.SetVariable("debug_file", "/dev/null");
        engine.Init(nullptr, "");
        std::vector<std::string> listed;
        engine.GetAvailableLanguagesAsVector(&listed);
        QCOMPARE(qt_strings(tool.languages()), qt_strings(listed));
    }
}

void OcrToolTest::a_folder_is_read_by_a_name_that_opens_it()
{
    // The name by which the listing first reaches a folder can be gone when
    // the folder's turn comes (/proc/PID/fd/N of a folder that another process
    // had open), or be longer than the system opens: here 16 folders of 250
    // characters and a link, more than 4096 bytes in all. The folder's
    // trained data is listed all the same, read by its other name.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QDir root(folder.path());
    const QString long_part(250, QLatin1Char('l'));
    QString long_folder = QStringLiteral("tessdata");
    for (int depth = 0; depth < 16; ++depth)
        long_folder += QLatin1Char('/') + long_part;
    QVERIFY(root.mkpath(long_folder));
    QString short_folder = QStringLiteral("tessdata");
    for (int depth = 0; depth < 17; ++depth)
        short_folder += QStringLiteral("/s");
    QVERIFY(root.mkpath(short_folder + QStringLiteral("/x")));
    write_file(root.filePath(short_folder + QStringLiteral("/x/deep.traineddata")), {});
    // Reached by the long name first: one folder nearer the data folder.
    const QByteArray link = QByteArray(100, 'k');
    const FileDescriptor long_parent(
        ::open(QFile::encodeName(root.filePath(long_folder)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QVERIFY(long_parent.get() != -1);
    QCOMPARE(::symlinkat(QFile::encodeName(root.filePath(short_folder + QStringLiteral("/x"))).constData(),
                         long_parent.get(), link.constData()),
             0);
    const std::vector<std::string> languages =
        installed_languages(QFile::encodeName(root.filePath(QStringLiteral("tessdata/"))).toStdString());
    // QTemporaryDir cannot remove what lies beyond the system's longest path.
    QCOMPARE(::unlinkat(long_parent.get(), link.constData(), 0), 0);
    const std::string short_name = short_folder.mid(9).toStdString() + "/x/deep";
    QVERIFY2(std::find(languages.begin(), languages.end(), short_name) != languages.end(),
             qPrintable(qt_strings(languages).join(QLatin1Char(' '))));
}

void OcrToolTest::listing_the_root_folder_ends()
{
    // The engine's own listing of "/" walks every folder the machine has, and
    // every link, /proc's included.
    const std::string own_folder = system_tessdata().toStdString();
    const std::vector<std::string> own_languages = installed_languages(own_folder);
    const ScopedEnvironment data("TESSDATA_PREFIX", "/");
    TesseractTool tool;
    const std::vector<std::string>& languages = tool.languages();
    // The order is checked first because the next two checks rest on it: adjacent_find sees only
    // duplicates that stand side by side, and binary_search needs a sorted range.
    QVERIFY(std::is_sorted(languages.begin(), languages.end()));
    QVERIFY(std::adjacent_find(languages.begin(), languages.end()) == languages.end());
    // The engine's own data folder lies some folders down, "usr/share/tesseract-ocr/5/tessdata/".
    QVERIFY(!own_languages.empty());
    for (const std::string& language : own_languages) {
        // Names are relative to "/", so the leading slash goes:
        // "/usr/share/tesseract-ocr/5/tessdata/" and "eng" become
        // "usr/share/tesseract-ocr/5/tessdata/eng". This needs own_folder to end in a slash.
        const std::string name = own_folder.substr(1) + language;
        QVERIFY2(std::binary_search(languages.begin(), languages.end(), name), name.c_str());
    }
}

void OcrToolTest::every_language_of_the_table_loads_data()
{
    QTest::addColumn<QString>("ocr_language");
    // Labels can share an OCR string, as the two Kyrgyz ones share "kir+eng"; each string gets one
    // row, which also keeps the row names distinct.
    QSet<QString> seen;
    for (const QString& label : lang_list1) {
        const QString ocr_language = lang_list2.value(label);
        if (!seen.contains(ocr_language))
            QTest::newRow(qPrintable(ocr_language)) << ocr_language;
        seen.insert(ocr_language);
    }
}

void OcrToolTest::every_language_of_the_table_loads()
{
    // A wrong code in the table, or a language pack missing from the set-up, fails here.
    QFETCH(QString, ocr_language);
    // The expected text of a blank page is empty whatever the language, so one comparison serves
    // all rows. Language data that cannot be loaded shows as an exception from recognise()
    // instead.
    const ImageFile blank = image_of(blank_image(64, 32), work_.filePath(QStringLiteral("blank.png")));
    TesseractTool tool;
    QCOMPARE(tool.recognise(blank, ocr_language.toStdString()), std::string());
}

void OcrToolTest::missing_language_data_fails_data()
{
    QTest::addColumn<QString>("ocr_language");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("advice");  // what to install
    QTest::addColumn<bool>("english_first");  // the tool has recognised with "eng" already
    QTest::newRow("Hindi with English") << "hin+eng" << "hin" << "Install the package tesseract-ocr-hin." << false;
    // The engine that holds English must load the new string, not keep what it has.
    QTest::newRow("Hindi with English after English")
        << "hin+eng" << "hin" << "Install the package tesseract-ocr-hin." << true;
    QTest::newRow("Korean with English") << "kor+eng" << "kor" << "Install the package tesseract-ocr-kor." << false;
    QTest::newRow("Korean alone") << "kor" << "kor" << "Install the package tesseract-ocr-kor." << false;
    QTest::newRow("simplified Chinese, whose package writes '-' for '_'")
        << "chi_sim+eng" << "chi_sim" << "Install the package tesseract-ocr-chi-sim." << false;
    // With more than one language missing, the codes are joined by a comma and a blank, the
    // package names by a blank alone, and the sentence says "packages". "eng" is installed and so
    // is not named.
    QTest::newRow("two missing") << "hin+kor+eng" << "hin, kor"
                                 << "Install the packages tesseract-ocr-hin tesseract-ocr-kor." << false;
}

void OcrToolTest::missing_language_data_fails()
{
    QFETCH(QString, ocr_language);
    QFETCH(QString, missing);
    QFETCH(QString, advice);
    QFETCH(bool, english_first);
    const ScopedEnvironment data("TESSDATA_PREFIX", QFile::encodeName(english_only_));
    const ImageFile text = image_of(text_image({QStringLiteral("Hello")}), work_.filePath(QStringLiteral("hello.png")));
    const auto tool = usable_ocr_tool();
    QVERIFY(tool);
    // Makes sure that the tool looks in the prepared folder. With the machine's own data it could
    // find Hindi or Korean there, and nothing would be missing.
    QCOMPARE(tool->languages(), std::vector<std::string>{"eng"});
    if (english_first)
        QCOMPARE(tool->recognise(text, "eng"), std::string("Hello"));
    try {
        tool->recognise(text, ocr_language.toStdString());
        // Reached only if nothing was thrown. An exception of a type other than std::runtime_error
        // is not caught here, so the type is part of what is tested.
        QFAIL("recognition went on without the language");
    } catch (const std::runtime_error& failure) {
        // One arg() call with three values fills the places in a single pass, so a '%' inside a
        // value is not taken for a place. The first row gives "... the language data of 'hin' for
        // 'hin+eng' (installed: eng). ...".
        QCOMPARE(QString::fromUtf8(failure.what()),
                 QStringLiteral("The OCR engine cannot load the language data of '%1' for '%2' (installed: eng). %3")
                     .arg(missing, ocr_language, advice));
    }
    // The languages that are there still work.
    QCOMPARE(tool->recognise(text, "eng"), std::string("Hello"));
}

void OcrToolTest::language_data_that_is_no_regular_file_fails_at_once_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("installed");  // as the languages line lists them
    // The engine would open it and wait for a writer for good.
    QTest::newRow("named pipe") << "pipe" << "it is a named pipe" << "eng, hin";
    // The only kind that is not listed as installed: a folder is no language even when its name
    // ends in ".traineddata", while a pipe and an unreadable file are listed by their names.
    QTest::newRow("folder") << "folder" << "it is a folder" << "eng";
    // The engine would take it for missing and advise installing what the
    // languages line lists as installed.
    QTest::newRow("file of mode 000") << "unreadable file" << "permission denied" << "eng, hin";
}

void OcrToolTest::language_data_that_is_no_regular_file_fails_at_once()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QFETCH(QString, installed);
    // The kind is part of the folder's name, so each row has its own "hin.traineddata" and does
    // not run into the one that another row made.
    const QString data = data_folder_with(work_.filePath(QStringLiteral("hindi as a ") + kind), {QStringLiteral("eng")});
    const QString hindi = data + QStringLiteral("/hin.traineddata");
    if (kind == QLatin1String("pipe")) {
        QCOMPARE(mkfifo(QFile::encodeName(hindi).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(hindi));
    } else {
        write_file(hindi, "never read");
        QVERIFY(QFile::setPermissions(hindi, {}));
    }
    const ScopedEnvironment environment("TESSDATA_PREFIX", QFile::encodeName(data));
    const ImageFile text = image_of(text_image({QStringLiteral("Hello")}), work_.filePath(QStringLiteral("hello.png")));
    // As a user whom permissions stop: root reads a file of mode 000.
    const QByteArray answers = as_unprivileged_user([&] {
        TesseractTool tool;
        QByteArray answers = QByteArray::fromStdString(joined_languages(tool.languages())) + '\n';
        try {
            tool.recognise(text, "hin+eng");
            answers += "recognition went on";
        } catch (const std::runtime_error& failure) {
            answers += failure.what();
        }
        // The same tool reads English after the failure, so unusable Hindi data must not stop a
        // language that is intact.
        return answers + '\n' + QByteArray::fromStdString(tool.recognise(text, "eng"));
    });
    QCOMPARE(QString::fromUtf8(answers),
             QStringLiteral("%1\nThe OCR engine cannot read the language data of 'hin' from '%2': %3\nHello")
                 .arg(installed, hindi, reason));
}

void OcrToolTest::damaged_language_data_is_named_as_damaged_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("code");  // whose file is a damaged copy of the English data
    QTest::addColumn<QString>("ocr_language");
    QTest::newRow("cut to its first half") << "truncated" << "eng" << "eng";
    QTest::newRow("zeroed") << "zeroed" << "eng" << "eng";
    QTest::newRow("garbage") << "garbage" << "eng" << "eng";
    // A byte of the table of contents: the low byte of where the LSTM model
    // starts, which the engine then finds no model at. (Most bytes of the model
    // itself it loads unchecked, and some of the table make it abort.)
    QTest::newRow("a flipped byte") << "flipped" << "eng" << "eng";
    // The engine loads English alone then, and would recognise on with it.
    QTest::newRow("truncated Italian with English") << "truncated" << "ita" << "ita+eng";
}

void OcrToolTest::damaged_language_data_is_named_as_damaged()
{
    QFETCH(QString, damage);
    QFETCH(QString, code);
    QFETCH(QString, ocr_language);
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    const QString data = data_folder_with(work_.filePath(QStringLiteral("damaged ") + tag), {QStringLiteral("eng")});
    const QByteArray english = file_bytes(system_tessdata() + QStringLiteral("/eng.traineddata"));
    QByteArray damaged = english;
    if (damage == QLatin1String("truncated")) {
        damaged.truncate(english.size() / 2);
    } else if (damage == QLatin1String("zeroed")) {
        damaged.fill('\0');
    } else if (damage == QLatin1String("garbage")) {
        for (qsizetype i = 0; i < damaged.size(); ++i)
            damaged[i] = char((i * 7919 + 13) % 251);
    } else {
        // After the count of entries, 8 bytes for each entry's start; the LSTM model is entry 17.
        constexpr int lstm_start = 4 + 8 * 17;
        damaged[lstm_start] = char(~damaged[lstm_start]);
    }
    const QString file = data + QLatin1Char('/') + code + QStringLiteral(".traineddata");
    QFile::remove(file);
    write_file(file, damaged);
    const ScopedEnvironment environment("TESSDATA_PREFIX", QFile::encodeName(data));
    const ImageFile text = image_of(text_image({QStringLiteral("Hello")}), work_.filePath(QStringLiteral("hello.png")));
    TesseractTool tool;
    try {
        tool.recognise(text, ocr_language.toStdString());
        QFAIL("recognition went on without the language");
    } catch (const std::runtime_error& failure) {
        QCOMPARE(QString::fromUtf8(failure.what()),
                 QStringLiteral("The OCR engine cannot load the language data of '%1' from '%2': the file is damaged")
                     .arg(code, file));
    }
}

void OcrToolTest::no_trained_data_means_no_tool_data()
{
    QTest::addColumn<QString>("data_folder");
    QTest::newRow("empty data folder") << "empty";
    QTest::newRow("missing data folder") << "no such folder";
}

void OcrToolTest::no_trained_data_means_no_tool()
{
    QFETCH(QString, data_folder);
    const QString folder = work_.filePath(data_folder);
    // Only the "empty" folder is created. The other row relies on no test making a folder called
    // "no such folder" in the shared one.
    if (data_folder == QLatin1String("empty"))
        QVERIFY(QDir().mkpath(folder));
    const ScopedEnvironment data("TESSDATA_PREFIX", QFile::encodeName(folder));
    QVERIFY(!usable_ocr_tool());
}

void OcrToolTest::running_out_of_memory_is_reported_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("report");
    // Black and white 10000 x 10000, a 1200 dpi scan: decoded in 12 MB, its
    // recognition needs some 600 MB more.
    QTest::newRow("one page") << 1 << "Not enough memory for recognising '%1' (10000 x 10000 pixels)";
    // A file with a single page is reported without a page number. With several, pages count from
    // 1, so the large image in second place is "page 2".
    QTest::newRow("second page of two") << 2 << "Not enough memory for recognising page 2 of '%1' (10000 x 10000 pixels)";
}

void OcrToolTest::running_out_of_memory_is_reported()
{
    QFETCH(int, pages);
    QFETCH(QString, report);
    QImage large(10000, 10000, QImage::Format_Grayscale8);
    large.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // image is converted on the next line.
    QPainter(&large).drawImage(200, 200, text_image({QStringLiteral("Too large for the memory left")}, english_font, 80));
    // One bit a pixel makes 10000 x 10000 / 8 = 12.5 million bytes, against 100 million in 8-bit
    // grey. That leaves the page small enough to decode under the limit, so that memory runs out
    // in the recognition.
    std::vector<QImage> images{large.convertToFormat(QImage::Format_Mono)};
    // The small page goes in front, so the tool gets through page 1 and fails on page 2.
    if (pages == 2)
        images.insert(images.begin(), text_image({QStringLiteral("First")}));
    const QString path = work_.filePath(QStringLiteral("large.tif"));
    save_multipage_tiff(images, path);
    const ImageFile file = ImageFile::open(QFile::encodeName(path).toStdString());
    const ImageFile hello = image_of(text_image({QStringLiteral("Hello")}), work_.filePath(QStringLiteral("hello.png")));
    TesseractTool tool;
    // Recognising once before the limit is set makes the engine load its English data, so the
    // failure below comes from the large page and not from loading.
    QCOMPARE(tool.recognise(hello, "eng"), std::string("Hello"));
    QString failure;
    {
        // The block ends the limit before the comparison and the last recognition, which need
        // memory themselves. The message is kept in a string declared outside, and "recognition
        // went on" takes its place if nothing is thrown, so the comparison fails in that case too.
        const AddressSpaceLimit limit(std::size_t(300) << 20);
        try {
            tool.recognise(file, "eng");
            failure = QStringLiteral("recognition went on");
        } catch (const std::runtime_error& error) {
            failure = QString::fromUtf8(error.what());
        }
    }
    QCOMPARE(failure, report.arg(path));
    // The same tool goes on.
    QCOMPARE(tool.recognise(hello, "eng"), std::string("Hello"));
}

void OcrToolTest::pages_of_a_tiff_are_joined_by_one_line_break_data()
{
    QTest::addColumn<QStringList>("pages");  // the lines of each page, "|" between lines; empty: a blank page
    QTest::addColumn<QString>("text");
    // The blank page adds an empty text between two line breaks, which shows as one empty line:
    // "second line", "", "Last page". At the end of the file a blank page adds nothing, not even
    // its line break.
    QTest::newRow("blank page between two") << QStringList{"First page|second line", "", "Last page"}
                                            << "First page\nsecond line\n\nLast page";
    // A duplex scan's empty back: no empty line after the text.
    QTest::newRow("blank last page") << QStringList{"First page|second line", ""} << "First page\nsecond line";
}

void OcrToolTest::pages_of_a_tiff_are_joined_by_one_line_break()
{
    QFETCH(QStringList, pages);
    QFETCH(QString, text);
    std::vector<QImage> images;
    // Splitting an empty string would give one empty line rather than none, so blank pages are
    // made separately.
    for (const QString& page : pages)
        images.push_back(page.isEmpty() ? blank_image() : text_image(page.split(QLatin1Char('|'))));
    const QString path = work_.filePath(QStringLiteral("pages.tif"));
    save_multipage_tiff(images, path);
    TesseractTool tool;
    const ImageFile file = ImageFile::open(QFile::encodeName(path).toStdString());
    QCOMPARE(QString::fromStdString(tool.recognise(file, "eng")), text);
}

namespace {

// A white page with blocks of text lines at the given places, as a printed page lays them out.
QImage page_of_blocks(QSize size, const std::vector<std::pair<QPoint, QStringList>>& blocks)
{
    // Blocks are drawn unscaled with their top left corner at the given point, and whatever passes
    // the edge of the page is cut off. Callers have to choose corners that leave the blocks apart,
    // such as x = 40 and x = 760 on a page 1400 wide.
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    for (const auto& [corner, lines] : blocks)
        painter.drawImage(corner, text_image(lines, english_font, 32));
    return page;
}

}  // namespace

void OcrToolTest::page_layout_is_read_as_the_command_line_tool_reads_it_data()
{
    QTest::addColumn<QImage>("page");
    QStringList left;
    QStringList right;
    for (int line = 1; line <= 8; ++line) {
        left << QStringLiteral("Left column line %1 here").arg(line);
        right << QStringLiteral("Right column words %1 now").arg(line);
    }
    QTest::newRow("two columns") << page_of_blocks({1400, 480}, {{{40, 40}, left}, {{760, 40}, right}});
    QTest::newRow("blocks apart") << page_of_blocks({1400, 1100}, {{{40, 40}, {QStringLiteral("A heading alone")}},
                                                                   {{700, 200}, right.mid(0, 3)},
                                                                   {{40, 700}, left.mid(0, 3)}});
}

void OcrToolTest::page_layout_is_read_as_the_command_line_tool_reads_it()
{
    // Pages where reading block by block, as the engine's own tool does by
    // default, and reading the page as one block of lines give other texts.
    QFETCH(QImage, page);
    // The row's name is part of the file name, so each layout has its own file, and the tool and
    // the command line tool both read that one.
    const QString path = work_.filePath(QStringLiteral("layout %1.png").arg(QTest::currentDataTag()));
    save_image(page, path);
    TesseractTool tool;
    const std::string text = tool.recognise(ImageFile::open(QFile::encodeName(path).toStdString()), "eng");
    QCOMPARE(QString::fromStdString(text), cli_text(path, QStringLiteral("eng")));
}

void OcrToolTest::tiled_tiff_is_read_as_the_command_line_tool_reads_its_strips_data()
{
    QTest::addColumn<QImage>("page");
    QTest::addColumn<int>("compression");
    QTest::addColumn<int>("tile_side");  // 0: the page in strips
    QTest::addColumn<int>("reduced_copies");
    QTest::addColumn<int>("cut_bytes");  // cut off the end of both files
    QStringList left;
    for (int line = 1; line <= 6; ++line)
        left << QStringLiteral("An archived page, line %1 of six").arg(line);
    const QImage scan = page_of_blocks({1300, 500}, {{{50, 40}, left}});
    const QImage bilevel = scan.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::ThresholdDither);
    QTest::newRow("bilevel in G4, tiles of 256") << bilevel << int(COMPRESSION_CCITTFAX4) << 256 << 0 << 0;
    QTest::newRow("grey in LZW, tiles of 128") << scan.convertToFormat(QImage::Format_Grayscale8)
                                               << int(COMPRESSION_LZW) << 128 << 0 << 0;
    QTest::newRow("colour in JPEG, tiles of 256") << scan << int(COMPRESSION_JPEG) << 256 << 0 << 0;
    // The tool reads each of the six sizes as a page of its own, when in strips.
    QTest::newRow("colour in JPEG, tiles of 256, at six sizes") << scan << int(COMPRESSION_JPEG) << 256 << 5 << 0;
    // A bilevel scan whose last byte, of the link to the next directory, is missing.
    QTest::newRow("bilevel in G4, strips, missing its last byte") << bilevel << int(COMPRESSION_CCITTFAX4) << 0 << 0
                                                                  << 1;
}

void OcrToolTest::tiled_tiff_is_read_as_the_command_line_tool_reads_its_strips()
{
    // The control: the engine's own tool reads no tiles, and reads the same page in strips.
    QFETCH(QImage, page);
    QFETCH(int, compression);
    QFETCH(int, tile_side);
    QFETCH(int, reduced_copies);
    QFETCH(int, cut_bytes);
    const auto written = [&](const QString& name, const TiffLayout& layout) {
        const QString path = work_.filePath(name);
        save_tiff({page}, path, layout);
        write_file(path, file_bytes(path).chopped(cut_bytes));
        return path;
    };
    // No resolution: a directory holds all the values of a page in strips,
    // and its last bytes are then the link to the next directory.
    const TiffLayout strips{.compression = std::uint16_t(compression)};
    TiffLayout tiles = strips;
    tiles.tile_side = tile_side;
    tiles.reduced_copies = reduced_copies;
    const QString striped = written(QStringLiteral("strips.tif"), strips);
    const QString tiled = written(QStringLiteral("tiles.tif"), tiles);
    TesseractTool tool;
    QString read;
    try {
        read = QString::fromStdString(tool.recognise(ImageFile::open(QFile::encodeName(tiled).toStdString()), "eng"));
    } catch (const std::runtime_error& failure) {
        QFAIL(failure.what());
    }
    const QString expected = cli_text(striped, QStringLiteral("eng"));
    QVERIFY(expected.startsWith(QStringLiteral("An archived page")));
    QCOMPARE(read, expected);
}

void OcrToolTest::heif_is_read_as_the_command_line_tool_reads_it_decoded_to_png_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QImage photo = page_of_blocks({1600, 900}, {{{60, 60}, {QStringLiteral("A photo of a notice,"),
                                                                 QStringLiteral("taken with a phone"),
                                                                 QStringLiteral("and saved as HEIC.")}}});
    QTest::newRow("HEIC") << heif_encoded(photo);
    // 1600 x 900 is no multiple of 512, so covering it takes 4 x 2 tiles, with the last column and
    // the lower row only partly filled by the picture.
    QTest::newRow("HEIC in tiles of 512, as phones store it") << heif_tiled(photo, 512);
    QTest::newRow("AVIF") << heif_encoded(photo, {.codec = HeifCodec::av1});
}

void OcrToolTest::heif_is_read_as_the_command_line_tool_reads_it_decoded_to_png()
{
    // The control: the engine's own tool cannot read HEIF, so it reads what
    // libheif's own heif-convert decodes the file to.
    QFETCH(QByteArray, bytes);
    // The AVIF row gets the ending ".heic" too, so the file name does not tell which codec is
    // inside.
    const QString heif = work_.filePath(QStringLiteral("photo %1.heic").arg(QTest::currentDataTag()));
    const QString png = heif + QStringLiteral(".png");
    write_file(heif, bytes);
    QProcess convert;
    // The paths go as separate arguments and through no shell, so the blanks and commas from the
    // row names need no quoting.
    convert.start(QStringLiteral("heif-convert"), {heif, png});
    // The exit code means something only once the process has ended, hence the wait on the left of
    // "&&".
    QVERIFY2(wait_for_end(convert) && convert.exitCode() == 0, convert.readAllStandardError().constData());
    TesseractTool tool;
    const std::string text = tool.recognise(ImageFile::open(QFile::encodeName(heif).toStdString()), "eng");
    QCOMPARE(QString::fromStdString(text), cli_text(png, QStringLiteral("eng")));
}

void OcrToolTest::dark_text_on_a_transparent_layer_reads_as_on_paper_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("on_paper");
    const QImage paper = text_image({QStringLiteral("Exported from an editor"), QStringLiteral("as a layer of text")});
    const QString paper_path = work_.filePath(QStringLiteral("paper.png"));
    save_image(paper, paper_path);
    const QString on_paper = cli_text(paper_path, QStringLiteral("eng"));
    for (const EncodedImage& encoded : in_formats_with_alpha(as_text_layer(paper)))
        QTest::newRow(qPrintable(encoded.format)) << encoded.bytes << on_paper;
    // The ink and the transparent ground are of one colour in the palette.
    const QImage layer = with_matted_edges(as_text_layer(paper));
    QImage flattened(layer.size(), QImage::Format_RGB32);
    flattened.fill(Qt::white);
    QPainter(&flattened).drawImage(0, 0, layer);
    const QString flattened_path = work_.filePath(QStringLiteral("flattened.png"));
    save_image(flattened, flattened_path);
    const QString on_white = cli_text(flattened_path, QStringLiteral("eng"));
    for (const EncodedImage& encoded : in_palette_formats_with_transparency(layer))
        QTest::newRow(qPrintable(encoded.format)) << encoded.bytes << on_white;
}

void OcrToolTest::dark_text_on_a_transparent_layer_reads_as_on_paper()
{
    // Black everywhere, the ink in the alpha channel: read by its colours
    // alone, such a page is black (CER 0.94 for the WebP before it was
    // composed onto white).
    QFETCH(QByteArray, bytes);
    QFETCH(QString, on_paper);
    TesseractTool tool;
    // The picture is handed over as bytes with "layer" for a name, so there is neither a file nor
    // a file ending to tell the format by.
    const std::string text =
        tool.recognise(ImageFile::from_bytes("layer", std::vector<std::uint8_t>(bytes.begin(), bytes.end())), "eng");
    QCOMPARE(QString::fromStdString(text), on_paper);
}

// Drawing text into images needs a GUI application object, which QTEST_MAIN creates and
// QTEST_GUILESS_MAIN does not.
QTEST_MAIN(OcrToolTest)
#include "ocr_tool_test.moc"

#include "app/window/bundled_fonts.h"
#include "program_driver.h"
#include "script_samples.h"
#include "test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

class WindowX11Test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void window_opens_at_its_size_and_closes_through_the_window_manager();
    void run_from_the_keyboard_shows_the_text_data();
    void run_from_the_keyboard_shows_the_text();
};

void WindowX11Test::initTestCase()
{
    // The pages are drawn in the fonts that the program shows their text in.
    load_bundled_fonts();
}

void WindowX11Test::window_opens_at_its_size_and_closes_through_the_window_manager()
{
    ProgramDriver program;
    QCOMPARE(program.window_size(), QSize(600, 500));
    program.close_window();
    QCOMPARE(program.wait_for_exit(), 0);
    QCOMPARE(program.standard_error(), QByteArray());
}

void WindowX11Test::run_from_the_keyboard_shows_the_text_data()
{
    QTest::addColumn<int>("row");  // picked from the list, or -1: typed
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("ocr_language");
    QTest::addColumn<QString>("line");  // drawn under "Hello World"
    QTest::addColumn<QString>("font");
    QTest::addColumn<bool>("screenshot");  // saved as window.png in the build folder
    const QString japanese = QStringLiteral("こんにちは世界");
    QTest::newRow("Japanese picked from the list")
        << 0 << QStringLiteral("00_日本語 / Japanese") << QStringLiteral("jpn+eng") << japanese << japanese_font << true;
    QTest::newRow("English typed") << -1 << QStringLiteral("01_英語 / English") << QStringLiteral("eng")
                                   << QStringLiteral("Typed by hand") << english_font << false;
    QTest::newRow("second Kyrgyz row picked") << 34 << QStringLiteral("034_キルギス語 / Kyrgyz") << QStringLiteral("kir+eng")
                                              << QStringLiteral("Кыргыз тили") << english_font << false;
    // Scripts that the result area draws from fonts of their own, shaped:
    // nothing may reach standard error on the way.
    QTest::newRow("Hindi picked") << 2 << QStringLiteral("02_ヒンディー語 / Hindi") << QStringLiteral("hin+eng")
                                  << QStringLiteral("हिन्दी भाषा में लिखा पाठ") << QStringLiteral("Noto Sans Devanagari") << false;
    QTest::newRow("Arabic picked") << 19 << QStringLiteral("019_アラビア語 / Arabic") << QStringLiteral("ara+eng")
                                   << QStringLiteral("اللغة العربية جميلة") << QStringLiteral("Noto Sans Arabic") << false;
    // Thaana, which Qt draws only from the program's own copy of Noto Sans Thaana.
    QTest::newRow("Dhivehi picked") << 52 << QStringLiteral("052_ディベヒ語；モルジブ語 / Dhivehi; Maldivian")
                                    << QStringLiteral("div+eng") << script_sample(QStringLiteral("div"))
                                    << QStringLiteral("Noto Sans Thaana") << false;
}

void WindowX11Test::run_from_the_keyboard_shows_the_text()
{
    QFETCH(int, row);
    QFETCH(QString, label);
    QFETCH(QString, ocr_language);
    QFETCH(QString, line);
    QFETCH(QString, font);
    QFETCH(bool, screenshot);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString folder = work.filePath(QStringLiteral("画像 images"));
    QVERIFY(QDir().mkpath(folder));
    save_image(text_image({QStringLiteral("Hello World"), line}, font, 48), folder + QStringLiteral("/hello.png"));

    ProgramDriver program;
    QCOMPARE(program.window_size(), QSize(600, 500));
    program.type_path(folder);
    if (row >= 0)
        program.pick_language(row);
    else
        program.type_language(label);
    program.press_run();

    const QByteArray last_diagnostic = "Will use lang '" + ocr_language.toUtf8() + "'\n";
    QVERIFY2(program.wait_for_standard_output(last_diagnostic), (program.standard_output() + program.standard_error()).constData());
    QVERIFY2(program.wait_for_standard_output("World"), (program.standard_output() + program.standard_error()).constData());
    const QString shown = program.result_text();
    const QString output = QString::fromUtf8(program.standard_output());
    QVERIFY(output.startsWith(folder + QStringLiteral("\n") + folder + QStringLiteral("/*\n") + label + QStringLiteral("\n") + ocr_language + QStringLiteral("\n")));
    // The area holds what the run wrote after its diagnostics, to the character.
    QCOMPARE(shown, output.mid(output.indexOf(QString::fromUtf8(last_diagnostic)) + last_diagnostic.size()));
    QVERIFY(shown.contains(QStringLiteral("Hello World")));
    if (ocr_language == QLatin1String("div+eng")) {
        // The engine's Dhivehi data misreads this font's vowel marks (it reads
        // "ދިވަހިބޟ" for "ދިވެހިބަސް"); what counts is that Thaana reached the area.
        QVERIFY2(std::any_of(line.begin(), line.end(), [&](QChar letter) { return shown.contains(letter); }),
                 qPrintable(shown));
    } else {
        // The engine sets blanks between Japanese characters; the characters are what count.
        QVERIFY2(QString(shown).remove(QLatin1Char(' ')).contains(QString(line).remove(QLatin1Char(' '))), qPrintable(shown));
    }

    if (screenshot) {
        const QImage image = program.screenshot();
        QCOMPARE(image.size(), QSize(600, 500));
        QVERIFY(image.save(QStringLiteral(BUILD_FOLDER "/window.png")));
    }

    program.close_window();
    QCOMPARE(program.wait_for_exit(), 0);
    QCOMPARE(program.standard_error(), QByteArray());
}

QTEST_MAIN(WindowX11Test)
#include "window_x11_test.moc"

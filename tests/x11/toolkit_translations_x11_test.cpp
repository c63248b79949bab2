#include "program_driver.h"

#include <QTest>

#include <tesseract/baseapi.h>

#include <algorithm>
#include <memory>

// The edit menus that Qt gives the path field and the result area, in the
// session's language as the program's user sees them: grabbed from the screen
// and read back with the engine.

namespace {

// `menu` as the engine reads it best: items that cannot act at the moment are
// grey on light grey, too faint for it, so the contrast is stretched to black
// on white; and menu text is small for it, which reads text some 30 pixels
// high best, so it is made three times as large.
QImage legible(const QImage& menu)
{
    QImage grey = menu.convertToFormat(QImage::Format_Grayscale8);
    int darkest = 255;
    int lightest = 0;
    for (int y = 0; y < grey.height(); ++y)
        for (const uchar value : QByteArrayView(grey.constScanLine(y), grey.width())) {
            darkest = std::min<int>(darkest, value);
            lightest = std::max<int>(lightest, value);
        }
    for (int y = 0; y < grey.height(); ++y) {
        uchar* line = grey.scanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            line[x] = uchar((line[x] - darkest) * 255 / std::max(1, lightest - darkest));
    }
    return grey.scaled(grey.size() * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// What the engine reads in `menu`, in Japanese and English, taken as one block
// of lines: its automatic page layout leaves out the column of items, and reads
// only the column of shortcuts.
QString menu_text(const QImage& menu)
{
    const QImage image = legible(menu);
    tesseract::TessBaseAPI engine;
    engine.SetVariable("debug_file", "/dev/null");
    if (engine.Init(nullptr, "jpn+eng") != 0)
        return QStringLiteral("(the engine cannot load jpn+eng)");
    engine.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    engine.SetImage(image.constBits(), image.width(), image.height(), 1, int(image.bytesPerLine()));
    const std::unique_ptr<char[]> text(engine.GetUTF8Text());
    return QString::fromUtf8(text.get());
}

}  // namespace

class ToolkitTranslationsX11Test : public QObject {
    Q_OBJECT

private slots:
    void edit_menus_are_in_the_session_language_data();
    void edit_menus_are_in_the_session_language();
};

void ToolkitTranslationsX11Test::edit_menus_are_in_the_session_language_data()
{
    QTest::addColumn<QString>("locale");  // LC_ALL; de_DE and ja_JP are compiled into the build folder
    QTest::addColumn<bool>("result_area");  // else the path field
    QTest::addColumn<QString>("copy");  // the menu's item for "Copy", its mnemonic aside
    // Qt's qtbase_ja.qm has "コピー(&C)" for the edit menus' "&Copy", qtbase_de.qm "&Kopieren".
    QTest::newRow("Japanese, path field") << "ja_JP.UTF-8" << false << "コピー";
    QTest::newRow("Japanese, result area") << "ja_JP.UTF-8" << true << "コピー";
    QTest::newRow("German, path field") << "de_DE.UTF-8" << false << "Kopieren";
    QTest::newRow("no language, path field") << "C.UTF-8" << false << "Copy";
}

void ToolkitTranslationsX11Test::edit_menus_are_in_the_session_language()
{
    QFETCH(QString, locale);
    QFETCH(bool, result_area);
    QFETCH(QString, copy);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LOCPATH"), QStringLiteral(BUILD_FOLDER "/locales"));
    environment.insert(QStringLiteral("LC_ALL"), locale);
    ProgramDriver program(environment);
    const QImage menu = program.edit_menu(result_area ? ProgramDriver::EditWidget::ResultArea
                                                      : ProgramDriver::EditWidget::PathField);

    const QString read = menu_text(menu);
    QVERIFY2(read.contains(copy), qPrintable(QStringLiteral("the menu reads: ") + read));

    program.close_window();
    QCOMPARE(program.wait_for_exit(), 0);
    QCOMPARE(program.standard_error(), QByteArray());
}

QTEST_MAIN(ToolkitTranslationsX11Test)
#include "toolkit_translations_x11_test.moc"

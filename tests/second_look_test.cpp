#include "app/engine/ocr_tool.h"
#include "app/image/image_file.h"
#include "app/window/bundled_fonts.h"
#include "held_pages.h"
#include "test_support.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

const QStringList latin_lines = {
    QStringLiteral("The committee met on Tuesday to review the budget"),
    QStringLiteral("for the coming year. Every invoice must carry the"),
    QStringLiteral("order number printed on the delivery note. Please"),
    QStringLiteral("return the signed form before the end of the month."),
    QStringLiteral("The river rose by two metres overnight and closed"),
    QStringLiteral("the northern road for the rest of the week."),
};
const QStringList cyrillic_lines = {
    QStringLiteral("Комитет собрался во вторник, чтобы обсудить"),
    QStringLiteral("бюджет на следующий год. Каждый счёт должен"),
    QStringLiteral("содержать номер заказа, указанный в накладной."),
    QStringLiteral("Пожалуйста, верните подписанную форму до конца"),
    QStringLiteral("месяца. Река поднялась на два метра за ночь."),
};
const QStringList devanagari_lines = {
    QStringLiteral("समिति ने अगले वर्ष के बजट की समीक्षा के लिए"),
    QStringLiteral("मंगलवार को बैठक की। हर चालान पर वितरण पत्र में"),
    QStringLiteral("छपा आदेश क्रमांक होना चाहिए। कृपया महीने के अंत"),
    QStringLiteral("से पहले हस्ताक्षरित फ़ॉर्म लौटा दें। नदी रात भर में"),
    QStringLiteral("दो मीटर बढ़ गई और उत्तरी सड़क बंद हो गई।"),
};
const QStringList hebrew_lines = {
    QStringLiteral("הוועדה התכנסה ביום שלישי כדי לדון בתקציב"),
    QStringLiteral("של השנה הבאה. כל חשבונית חייבת לשאת את"),
    QStringLiteral("מספר ההזמנה המודפס על תעודת המשלוח. נא"),
    QStringLiteral("להחזיר את הטופס החתום לפני סוף החודש."),
    QStringLiteral("הנהר עלה בשני מטרים במהלך הלילה."),
};
// A script that orientation detection does not know.
const QStringList gujarati_lines = {
    QStringLiteral("સમિતિએ આવતા વર્ષના બજેટની સમીક્ષા કરવા"),
    QStringLiteral("મંગળવારે બેઠક કરી. દરેક બિલમાં ડિલિવરી"),
    QStringLiteral("નોંધ પર છાપેલો ઓર્ડર નંબર હોવો જોઈએ."),
    QStringLiteral("કૃપા કરીને મહિનાના અંત પહેલાં સહી કરેલું"),
    QStringLiteral("ફોર્મ પરત કરો."),
};
// Dhivehi, in Thaana, which orientation detection does not know: it takes an
// upright page for a turned one.
const QStringList thaana_lines = {
    QStringLiteral("ދިވެހިރާއްޖޭގެ ސަރުކާރުން މާލޭގައި"),
    QStringLiteral("ރައްޔިތުންނަށް ސްކޫލެއް ހުޅުވައިފި"),
    QStringLiteral("ކުދިން ކިޔަވާ ދިވެހިބަސް ދަސްކުރަނީ"),
    QStringLiteral("މި އަހަރުގެ ބަޖެޓް ދިވެހިރާއްޖެ"),
};
const QStringList japanese_lines = {
    QStringLiteral("本日の会議では来年度の予算について話し合いました。"),
    QStringLiteral("請求書には必ず注文番号を記載してください。"),
    QStringLiteral("月末までに署名した書類を返送してください。"),
};
// The opening of a novel, set in columns from the right.
const QStringList novel_columns = {
    QStringLiteral("吾輩は猫である。名前はまだ無い。"),
    QStringLiteral("どこで生れたかとんと見当がつかぬ。"),
    QStringLiteral("何でも薄暗いじめじめした所で泣いて"),
    QStringLiteral("いた事だけは記憶している。吾輩は"),
    QStringLiteral("ここで始めて人間というものを見た。"),
};

const QString devanagari_font = QStringLiteral("Noto Sans Devanagari");
const QString gujarati_font = QStringLiteral("Noto Sans Gujarati");
// The program's own copy: Debian's draws Thaana as empty boxes.
const QString thaana_font = QStringLiteral("Noto Sans Thaana");
const QString japanese_serif = QStringLiteral("Noto Serif CJK JP");

struct Script {
    const char* name;
    QString language;
    QStringList lines;
    QString font;
};

// The text that `tool`, the program's own, reads in the image at `path`.
QString read_by(TesseractTool& tool, const QString& path, const QString& language)
{
    return QString::fromStdString(
        tool.recognise(ImageFile::open(QFile::encodeName(path).toStdString()), language.toStdString()));
}

const Script latin{"Latin", QStringLiteral("eng"), latin_lines, english_font};
const Script cyrillic{"Cyrillic", QStringLiteral("rus+eng"), cyrillic_lines, english_font};
const Script devanagari{"Devanagari", QStringLiteral("hin+eng"), devanagari_lines, devanagari_font};
const Script hebrew{"Hebrew", QStringLiteral("heb+eng"), hebrew_lines, english_font};

QImage upright(const Script& script)
{
    return text_image(script.lines, script.font, 32);
}

}  // namespace

class SecondLookTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pages_held_the_wrong_way_read_as_upright_data();
    void pages_held_the_wrong_way_read_as_upright();
    void upright_pages_keep_their_first_reading_data();
    void upright_pages_keep_their_first_reading();
    void a_blank_page_stays_empty_at_the_cost_of_one_reading_at_most();
    void missing_packs_leave_the_first_reading_data();
    void missing_packs_leave_the_first_reading();

private:
    QString saved(const QImage& image, const QString& name);

    QTemporaryDir work_;
};

void SecondLookTest::initTestCase()
{
    QVERIFY(work_.isValid());
    load_bundled_fonts();
}

QString SecondLookTest::saved(const QImage& image, const QString& name)
{
    const QString path = work_.filePath(name + QStringLiteral(".png"));
    save_image(image, path);
    return path;
}

void SecondLookTest::pages_held_the_wrong_way_read_as_upright_data()
{
    QTest::addColumn<QImage>("page");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("truth");
    QTest::addColumn<double>("bound");

    for (const Script& script : {latin, cyrillic, devanagari, hebrew})
        for (const int degrees : {90, 180, 270})
            QTest::addRow("%s turned %d", script.name, degrees)
                << turned(upright(script), degrees) << script.language << script.lines.join(QLatin1Char('\n')) << 0.02;
    const QString novel = novel_columns.join(QString());
    QTest::addRow("vertical Japanese, serif") << vertical_columns(novel_columns, japanese_serif, 48)
                                              << QStringLiteral("jpn+eng") << novel << 0.05;
    QTest::addRow("vertical Japanese, sans") << vertical_columns(novel_columns, japanese_font, 32)
                                             << QStringLiteral("jpn+eng") << novel << 0.05;
    for (const Script& script : {latin, devanagari}) {
        const QString truth = script.lines.join(QLatin1Char('\n'));
        QTest::addRow("%s skewed 5 degrees", script.name)
            << skewed(upright(script), 5) << script.language << truth << 0.02;
        QTest::addRow("%s in light falling to a quarter", script.name)
            << shaded(upright(script), 0.25) << script.language << truth << 0.15;
        QTest::addRow("%s turned 180 and in light falling to a quarter", script.name)
            << shaded(turned(upright(script), 180), 0.25) << script.language << truth << 0.15;
    }
}

void SecondLookTest::pages_held_the_wrong_way_read_as_upright()
{
    QFETCH(QImage, page);
    QFETCH(QString, language);
    QFETCH(QString, truth);
    QFETCH(double, bound);

    const QString path = saved(page, QStringLiteral("held"));
    TesseractTool tool;
    const QString text = read_by(tool, path, language);
    const double before = character_error_rate(cli_text(path, language), truth);
    const double after = character_error_rate(text, truth);
    qInfo("CER %.3f before (first reading alone), %.3f after, %d more readings", before, after,
          tool.second_look().readings());
    QVERIFY2(after <= bound, qPrintable(text));
}

void SecondLookTest::upright_pages_keep_their_first_reading_data()
{
    QTest::addColumn<QImage>("page");
    QTest::addColumn<QString>("language");
    // What the second look may cost: a legible page none, -1 where any is fine.
    QTest::addColumn<int>("more_readings");

    for (const Script& script : {latin, cyrillic, devanagari, hebrew})
        QTest::addRow("%s", script.name) << upright(script) << script.language << 0;
    QTest::addRow("Japanese") << text_image(japanese_lines, japanese_font, 32) << QStringLiteral("jpn+eng") << 0;
    QTest::addRow("Gujarati") << text_image(gujarati_lines, gujarati_font, 32) << QStringLiteral("guj+eng") << 0;
    // Read weakly, in a script that orientation detection does not know.
    QTest::addRow("Gujarati, 8 pixels") << text_image(gujarati_lines, gujarati_font, 8) << QStringLiteral("guj+eng") << -1;
    const QImage sharp = text_image(gujarati_lines, gujarati_font, 32);
    QTest::addRow("Gujarati, blurred")
        << sharp.scaled(sharp.size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
               .scaled(sharp.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        << QStringLiteral("guj+eng") << -1;
    // Read weakly and "turned" by orientation detection: the reading of the
    // page turned as it reports is made, and must not replace the first.
    QTest::addRow("Dhivehi, which orientation detection turns")
        << text_image(thaana_lines, thaana_font, 32) << QStringLiteral("div") << 1;
}

void SecondLookTest::upright_pages_keep_their_first_reading()
{
    QFETCH(QImage, page);
    QFETCH(QString, language);
    QFETCH(int, more_readings);

    const QString path = saved(page, QStringLiteral("upright"));
    TesseractTool tool;
    const QString text = read_by(tool, path, language);
    qInfo("%d more readings", tool.second_look().readings());
    QCOMPARE(text, cli_text(path, language));
    if (more_readings >= 0)
        QCOMPARE(tool.second_look().readings(), more_readings);
}

void SecondLookTest::a_blank_page_stays_empty_at_the_cost_of_one_reading_at_most()
{
    const QString path = saved(blank_image(2480, 3508), QStringLiteral("blank"));
    TesseractTool tool;
    QCOMPARE(read_by(tool, path, QStringLiteral("jpn+eng")), QString());
    QVERIFY2(tool.second_look().readings() <= 1, qPrintable(QString::number(tool.second_look().readings())));
}

void SecondLookTest::missing_packs_leave_the_first_reading_data()
{
    QTest::addColumn<QImage>("page");
    QTest::addColumn<QString>("language");

    QTest::addRow("turned, without orientation data") << turned(upright(latin), 180) << QStringLiteral("eng");
    QTest::addRow("vertical, without the vertical model")
        << vertical_columns(novel_columns, japanese_serif, 48) << QStringLiteral("jpn+eng");
}

void SecondLookTest::missing_packs_leave_the_first_reading()
{
    QFETCH(QImage, page);
    QFETCH(QString, language);

    const QString path = saved(page, QStringLiteral("without"));
    const ScopedEnvironment data(
        "TESSDATA_PREFIX",
        QFile::encodeName(data_folder_with(work_.filePath(QString::fromUtf8(QTest::currentDataTag())),
                                           {QStringLiteral("eng"), QStringLiteral("jpn")})));
    TesseractTool tool;
    const QString text = read_by(tool, path, language);
    QCOMPARE(text, cli_text(path, language));
}

QTEST_MAIN(SecondLookTest)
#include "second_look_test.moc"

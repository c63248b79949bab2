#include "app/engine/ocr_tool.h"
#include "app/engine/second_look/reading.h"
#include "app/engine/second_look/replacing_rule.h"
#include "app/image/image_file.h"
#include "app/transcription_run.h"
#include "app/window/bundled_fonts.h"
#include "held_pages.h"
#include "test_support.h"
#include "test_time.h"

#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <tesseract/baseapi.h>

#include <atomic>
#include <thread>
#include <tuple>
#include <vector>

#include <pthread.h>
#include <sched.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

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
// Every other line with its vowel points.
const QStringList pointed_hebrew_lines = {
    QStringLiteral("בְּרֵאשִׁית בָּרָא אֱלֹהִים אֵת הַשָּׁמַיִם"),
    QStringLiteral("הוועדה התכנסה ביום שלישי כדי לדון בתקציב"),
    QStringLiteral("וָבֹהוּ וְחֹשֶׁךְ עַל פְּנֵי תְהוֹם וְרוּחַ"),
    QStringLiteral("של השנה הבאה. כל חשבונית חייבת לשאת את"),
    QStringLiteral("אֱלֹהִים מְרַחֶפֶת עַל פְּנֵי הַמָּיִם"),
    QStringLiteral("מספר ההזמנה המודפס על תעודת המשלוח. נא"),
};
// A script that orientation detection does not know.
const QStringList gujarati_lines = {
    QStringLiteral("સમિતિએ આવતા વર્ષના બજેટની સમીક્ષા કરવા"),
    QStringLiteral("મંગળવારે બેઠક કરી. દરેક બિલમાં ડિલિવરી"),
    QStringLiteral("નોંધ પર છાપેલો ઓર્ડર નંબર હોવો જોઈએ."),
    QStringLiteral("કૃપા કરીને મહિનાના અંત પહેલાં સહી કરેલું"),
    QStringLiteral("ફોર્મ પરત કરો."),
};
// Dhivehi, in Thaana, which the engine reads weakly even upright.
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

// A notice, set in columns of sixteen.
const QString notice_text = QStringLiteral(
    "本日の会議では来年度の予算について話し合いました。川の水位が一晩で二メートル上がり、北側の道路が閉鎖されました。"
    "東京行きの電車は九時十五分に四番線から発車します。");
// A few sentences of Traditional Chinese, set in columns of fourteen.
const QString traditional_text = QStringLiteral(
    "臺灣位於東亞四面環海氣候溫暖潮濕島上山脈縱貫南北最高峰為玉山每年夏季颱風經常帶來豪雨與強風"
    "居民多以稻米為主食並盛產各種水果城市裡的夜市熱鬧非凡吸引許多遊客傳統節日中人們會與家人團聚吃飯");
const QStringList korean_lines = {
    QStringLiteral("위원회는 화요일에 모여 내년 예산을 검토했습니다."),
    QStringLiteral("모든 송장에는 배송 전표에 인쇄된 주문 번호가"),
    QStringLiteral("있어야 합니다. 서명한 양식을 월말까지 보내 주십시오."),
    QStringLiteral("강물이 밤사이 2미터 불어나 북쪽 도로가 닫혔습니다."),
};
// Longer lines, which the layout analysis breaks, and reads doubtfully.
const QStringList long_korean_lines = {
    QStringLiteral("위원회는 화요일에 모여 내년 예산을 검토했습니다. 모든 송장에는 배송 전표에 인쇄된 주문 번호가 있어야"),
    QStringLiteral("합니다. 서명한 양식을 월말까지 보내 주십시오. 강물이 밤사이 2미터 불어나 북쪽 도로가 닫혔습니다."),
    QStringLiteral("금요일에는 재고 조사로 사무실이 문을 닫습니다. 위원회는 화요일에 모여 내년 예산을 검토했습니다. 모든"),
    QStringLiteral("송장에는 배송 전표에 인쇄된 주문 번호가 있어야 합니다. 서명한 양식을 월말까지 보내 주십시오. 강물이"),
};
// Lines that the layout analysis loses, read as one column with a few words
// in Latin letters among many more in Hangul than the first reading held.
const QStringList lost_korean_lines = {
    QStringLiteral("모든 송장에는 배송 전표에 인쇄된 주문 번호가 있어야 합니다. 서명한 양식을 월말까지 보내 주십시오."),
    QStringLiteral("강물이 밤사이 2미터 불어나 북쪽 도로가 닫혔습니다. 금요일에는 재고 조사로 사무실이 문을 닫습니다."),
    QStringLiteral("위원회는 화요일에 모여 내년 예산을 검토했습니다. 모든 송장에는 배송 전표에 인쇄된 주문 번호가 있어야"),
    QStringLiteral("합니다. 서명한 양식을 월말까지 보내 주십시오. 강물이 밤사이 2미터 불어나 북쪽 도로가 닫혔습니다."),
};
// 24 lines, as a book's page has them: enough for dewarping's model.
const QStringList book_lines = {
    QStringLiteral("It was the best of times, it was the worst of times, it was the age"),
    QStringLiteral("of wisdom, it was the age of foolishness, it was the epoch of belief,"),
    QStringLiteral("it was the epoch of incredulity, it was the season of Light, it was"),
    QStringLiteral("the season of Darkness, it was the spring of hope, it was the winter"),
    QStringLiteral("of despair, we had everything before us, we had nothing before us,"),
    QStringLiteral("we were all going direct to Heaven, we were all going direct the"),
    QStringLiteral("other way. In short, the period was so far like the present period,"),
    QStringLiteral("that some of its noisiest authorities insisted on its being received,"),
    QStringLiteral("for good or for evil, in the superlative degree of comparison only."),
    QStringLiteral("There were a king with a large jaw and a queen with a plain face, on"),
    QStringLiteral("the throne of England; there were a king with a large jaw and a queen"),
    QStringLiteral("with a fair face, on the throne of France. In both countries it was"),
    QStringLiteral("clearer than crystal to the lords of the State preserves of loaves"),
    QStringLiteral("and fishes, that things in general were settled for ever. It was the"),
    QStringLiteral("year of Our Lord one thousand seven hundred and seventy-five. Spiritual"),
    QStringLiteral("revelations were conceded to England at that favoured period, as at"),
    QStringLiteral("this. Mrs. Southcott had recently attained her five-and-twentieth"),
    QStringLiteral("blessed birthday, of whom a prophetic private in the Life Guards had"),
    QStringLiteral("heralded the sublime appearance by announcing that arrangements were"),
    QStringLiteral("made for the swallowing up of London and Westminster. Even the Cock"),
    QStringLiteral("lane ghost had been laid only a round dozen of years, after rapping"),
    QStringLiteral("out its messages, as the spirits of this very year last past rapped"),
    QStringLiteral("out theirs. Mere messages in the earthly order of events had lately"),
    QStringLiteral("come to the English Crown and People, from a congress of British."),
};
const QStringList code_lines = {
    QStringLiteral("int count_words(const char* text) {"),
    QStringLiteral("    int words = 0;"),
    QStringLiteral("    bool inside = false;"),
    QStringLiteral("    for (; *text != '\\0'; ++text) {"),
    QStringLiteral("        if (*text == ' ') inside = false;"),
    QStringLiteral("        else if (!inside) { inside = true; ++words; }"),
    QStringLiteral("    }"),
    QStringLiteral("    return words;"),
    QStringLiteral("}"),
};

// Lines in scripts of which the engine, read with English as well, takes
// words for Latin ones: Russian in the spelling before 1918, with its ѣ and
// its ъ at the ends of words; polytonic Greek; Arabic as books set it in naskh.
const QString russian_line = QStringLiteral("Въ этой мѣстности было много лѣсовъ и рѣкъ.");
const QString greek_line = QStringLiteral("καὶ ὁ θάνατος οὐκ ἔσται ἔτι");
const QString arabic_line = QStringLiteral("قال أبو بكر رضي الله عنه");
const QString other_arabic_line = QStringLiteral("وقال الشيخ في كتابه إن العلم نور");
const QString naskh_font = QStringLiteral("Noto Naskh Arabic");
const QString hindi_line = QStringLiteral("भारत की राजधानी नई दिल्ली में आज बारिश हुई");
const QString thai_line = QStringLiteral("ประเทศไทยมีประชากรประมาณหกสิบหกล้านคน");
const QSize label_size(160, 40);

const QString devanagari_font = QStringLiteral("Noto Sans Devanagari");
const QString gujarati_font = QStringLiteral("Noto Sans Gujarati");
// The program's own copy: Debian's draws Thaana as empty boxes.
const QString thaana_font = QStringLiteral("Noto Sans Thaana");
const QString japanese_serif = QStringLiteral("Noto Serif CJK JP");
const QString traditional_serif = QStringLiteral("Noto Serif CJK TC");
const QString korean_font = QStringLiteral("Noto Sans CJK KR");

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

// `text` in `family` at `pixel_size`, bilevel and cut to its ink, then given
// `white` pixels of white round it: a crop of a number on a form.
QImage crop_in_white(const QString& text, const QString& family, int pixel_size, int white)
{
    const QImage ink = bilevel(cropped_to_ink(text_image({text}, family, pixel_size)));
    QImage framed(ink.width() + 2 * white, ink.height() + 2 * white, QImage::Format_RGB32);
    framed.fill(Qt::white);
    QPainter painter(&framed);
    painter.drawImage(white, white, ink);
    return framed;
}

QString joined(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n'));
}

QStringList columns_of(const QString& text, int length)
{
    QStringList columns;
    for (qsizetype start = 0; start < text.size(); start += length)
        columns << text.mid(start, length);
    return columns;
}

QImage report_chart()
{
    return bar_chart(QStringLiteral("Sales by region"),
                     {QStringLiteral("North"), QStringLiteral("South"), QStringLiteral("East"), QStringLiteral("West")});
}

// Whether a file is opened while it lives, as the kernel reports it: the
// engine reads a pack it loads through its own stream, unseen otherwise.
class OpenWatch {
public:
    explicit OpenWatch(const QString& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd_ != -1)
            inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN);
    }
    ~OpenWatch() { ::close(fd_); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool valid() const { return fd_ != -1; }
    bool opened() const
    {
        alignas(inotify_event) char events[4096];
        return ::read(fd_, events, sizeof events) > 0;
    }

private:
    int fd_;
};

// Turns on the engine's report of the pages its layout analysis finds empty
// ("Empty page", one line for each time it segments such a page) and sends
// its diagnostics to standard error while it lives. Both are the engine's
// process-wide settings, which any engine object sets; the program's own
// engine sends diagnostics to /dev/null again whenever it loads a language.
class EmptyPageReports {
public:
    EmptyPageReports() { set("1", ""); }
    ~EmptyPageReports() { set("0", "/dev/null"); }
    EmptyPageReports(const EmptyPageReports&) = delete;
    EmptyPageReports& operator=(const EmptyPageReports&) = delete;

private:
    static void set(const char* report, const char* file)
    {
        tesseract::TessBaseAPI settings;
        settings.SetVariable("textord_debug_tabfind", report);
        settings.SetVariable("debug_file", file);
    }
};

int empty_page_reports(const QString& diagnostics)
{
    return int(diagnostics.count(QStringLiteral("Empty page")));
}

// Threads that keep the core of the thread that makes them busy while they
// live, with that thread held to it: a machine loaded by other work, on
// which every reading takes longer by the clock.
class BusyCore {
public:
    explicit BusyCore(int threads)
    {
        sched_getaffinity(0, sizeof before_, &before_);
        cpu_set_t core;
        CPU_ZERO(&core);
        CPU_SET(sched_getcpu(), &core);
        sched_setaffinity(0, sizeof core, &core);
        for (int i = 0; i < threads; ++i)
            workers_.emplace_back([this, core] {
                pthread_setaffinity_np(pthread_self(), sizeof core, &core);
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~BusyCore()
    {
        stop_ = true;
        for (std::thread& worker : workers_)
            worker.join();
        sched_setaffinity(0, sizeof before_, &before_);
    }
    BusyCore(const BusyCore&) = delete;
    BusyCore& operator=(const BusyCore&) = delete;

private:
    cpu_set_t before_{};
    std::atomic<bool> stop_{false};
    std::vector<std::thread> workers_;
};

// A reading of `characters` letters `letter`, on `lines` lines of the page.
Reading reading_of(int mean_confidence, int characters, int sure_characters, char letter, int lines = 1)
{
    Reading reading;
    reading.mean_confidence = mean_confidence;
    reading.characters = characters;
    reading.sure_characters = sure_characters;
    reading.text.assign(std::size_t(characters), letter);
    reading.lines.resize(std::size_t(lines));
    return reading;
}

}  // namespace

class SecondLookTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pages_held_the_wrong_way_read_as_upright_data();
    void pages_held_the_wrong_way_read_as_upright();
    void a_page_reads_the_same_on_a_busy_core_data();
    void a_page_reads_the_same_on_a_busy_core();
    void pages_turned_read_as_the_tool_reads_them_upright_data();
    void pages_turned_read_as_the_tool_reads_them_upright();
    void second_readings_never_read_worse_data();
    void second_readings_never_read_worse();
    void labels_in_one_run_are_read_upright();
    void upright_pages_keep_their_first_reading_data();
    void upright_pages_keep_their_first_reading();
    void legible_pages_never_load_the_vertical_model_data();
    void legible_pages_never_load_the_vertical_model();
    void turned_pages_need_no_orientation_data();
    void a_confident_reading_of_a_few_words_is_looked_at_again();
    void a_blank_page_stays_empty_at_the_cost_of_one_reading_at_most();
    void a_blank_page_is_segmented_no_more_often_than_by_the_tool();
    void the_replacing_rule_holds_at_its_bounds_data();
    void the_replacing_rule_holds_at_its_bounds();
    void missing_packs_leave_the_first_reading_data();
    void missing_packs_leave_the_first_reading();
    void a_photo_of_a_screen_is_read_by_a_local_threshold();
    void pages_get_the_readings_their_measures_ask_for_data();
    void pages_get_the_readings_their_measures_ask_for();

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
    // Long strokes that the engine's layout analysis takes for rules and
    // takes out of its thresholded page, with the lines they made.
    QTest::addRow("vertical Japanese, its strokes taken for rules")
        << vertical_columns(columns_of(notice_text, 16), japanese_serif, 48) << QStringLiteral("jpn+eng") << notice_text
        << 0.05;
    for (const Script& script : {latin, devanagari}) {
        const QString truth = script.lines.join(QLatin1Char('\n'));
        QTest::addRow("%s skewed 5 degrees", script.name)
            << skewed(upright(script), 5) << script.language << truth << 0.02;
        QTest::addRow("%s in light falling to a quarter", script.name)
            << shaded(upright(script), 0.25) << script.language << truth << 0.15;
        QTest::addRow("%s turned 180 and in light falling to a quarter", script.name)
            << shaded(turned(upright(script), 180), 0.25) << script.language << truth << 0.15;
    }
    // On a desk: the engine itself reads nothing from 5 degrees on.
    const QString latin_truth = joined(latin_lines);
    for (const double degrees : {10.0, 30.0, -45.0})
        QTest::addRow("Latin at %g degrees", degrees)
            << skewed(upright(latin), degrees) << latin.language << latin_truth << 0.02;
    // Upside down in a script that orientation detection does not know.
    QTest::addRow("Gujarati turned 180") << turned(text_image(gujarati_lines, gujarati_font, 32), 180)
                                         << QStringLiteral("guj+eng") << joined(gujarati_lines) << 0.02;
    QTest::addRow("vertical Traditional Chinese")
        << vertical_columns(columns_of(traditional_text, 14), traditional_serif, 40) << QStringLiteral("chi_tra+eng")
        << traditional_text << 0.05;
    QTest::addRow("Korean lines") << text_image(korean_lines, korean_font, 32) << QStringLiteral("kor+eng")
                                  << joined(korean_lines) << 0.02;
    QTest::addRow("long Korean lines") << text_image(long_korean_lines, korean_font, 32) << QStringLiteral("kor+eng")
                                       << joined(long_korean_lines) << 0.05;
    QTest::addRow("Korean lines read with words in Latin letters")
        << text_image(lost_korean_lines, korean_font, 32) << QStringLiteral("kor+eng") << joined(lost_korean_lines) << 0.1;
    QTest::addRow("curled book page") << curled(text_image(book_lines, english_font, 28), 60) << latin.language
                                      << joined(book_lines) << 0.02;
    // Small screen text, below the engine's least x-height.
    for (const int pixels : {8, 9})
        QTest::addRow("Latin, %d pixels", pixels)
            << text_image(latin_lines, english_font, pixels) << latin.language << latin_truth << 0.03;
    QTest::addRow("Gujarati, 8 pixels") << text_image(gujarati_lines, gujarati_font, 8) << QStringLiteral("guj+eng")
                                        << joined(gujarati_lines) << 0.1;
    // Horizontal Japanese turned: as garbage either way, and in lines that
    // run down a quarter either way, as columns would.
    for (const int degrees : {90, 180, 270})
        QTest::addRow("Japanese turned %d", degrees) << turned(text_image(japanese_lines, japanese_font, 32), degrees)
                                                     << QStringLiteral("jpn+eng") << joined(japanese_lines) << 0.05;
    QTest::addRow("Japanese, 10 pixels") << text_image(japanese_lines, japanese_font, 10)
                                         << QStringLiteral("jpn+eng") << joined(japanese_lines) << 0.02;
    // Cut to its ink, a word and a label that the engine reads as nothing.
    QTest::addRow("a word cut to its ink") << cropped_to_ink(text_image({QStringLiteral("SALE")}, english_font, 32))
                                           << latin.language << QStringLiteral("SALE") << 0.0;
    QTest::addRow("a label cut to its ink")
        << cropped_to_ink(text_image({QStringLiteral("Total 12,800")}, english_font, 20)) << latin.language
        << QStringLiteral("Total 12,800") << 0.0;
    QTest::addRow("grainy JPEG") << grainy(text_image(latin_lines, english_font, 20)) << latin.language << latin_truth
                                 << 0.06;
    // Numbers cut to their ink, bilevel, as a form's boxes are cropped: the
    // engine reads nothing of them.
    // With a little white round them, which the engine misreads all the
    // same (the third sure of its reading), or reads as nothing (the last,
    // which is read as one line).
    for (const auto& [number, family, pixels, white] :
         {std::tuple{"433", "DejaVu Serif", 36, 5}, std::tuple{"324", "Noto Serif", 36, 5},
          std::tuple{"324", "Liberation Serif", 36, 4}, std::tuple{"433", "Liberation Serif", 30, 8}})
        QTest::addRow("%s in %d pixels with %d of white round it, %s", number, pixels, white, family)
            << crop_in_white(QString::fromLatin1(number), QString::fromLatin1(family), pixels, white) << latin.language
            << QString::fromLatin1(number) << 0.0;
    for (const char* number : {"324", "433", "12"})
        QTest::addRow("%s cut to its ink", number)
            << bilevel(cropped_to_ink(text_image({QString::fromLatin1(number)}, QStringLiteral("DejaVu Serif"), 36)))
            << latin.language << QString::fromLatin1(number) << 0.0;
    // Lines cut to their ink that the engine misreads a word or a letter of
    // as it reads the page's layout, and reads right as one line framed in
    // white.
    for (const auto& [name, line, family, pixels, language] :
         {std::tuple{"Hindi", hindi_line, devanagari_font, 20, "hin+eng"},
          std::tuple{"Thai", thai_line, QStringLiteral("Noto Sans Thai"), 40, "tha+eng"},
          std::tuple{"English", latin_lines.front(), QStringLiteral("DejaVu Serif"), 14, "eng"}})
        QTest::addRow("a line of %s in %d pixels cut to its ink", name, pixels)
            << cropped_to_ink(text_image({line}, family, pixels)) << QString::fromLatin1(language) << line << 0.0;
    // A line of a table of contents, which the layout analysis reads as a
    // word and leaves its leader dots and its page number out of, framed in
    // white or not.
    // Of more than the pixels of a line alone at 100 pixels, a line all the
    // same: one row, its ink at most 6 of its letters high.
    const QString contents_line = QStringLiteral("Contents . . . . . . . . . . . . . . . 12");
    for (const int pixels : {28, 100})
        QTest::addRow("a line of a table of contents in %d pixels cut to its ink", pixels)
            << cropped_to_ink(text_image({contents_line}, QStringLiteral("DejaVu Serif"), pixels)) << latin.language
            << contents_line << 0.0;
    // Three lines cut to their ink, each misread a letter of, read right
    // with a margin, and as nothing as one line.
    QTest::addRow("three lines in 14 pixels cut to their ink")
        << cropped_to_ink(text_image(latin_lines.mid(0, 3), QStringLiteral("DejaVu Serif"), 14)) << latin.language
        << joined(latin_lines.mid(0, 3)) << 0.0;
}

void SecondLookTest::a_page_reads_the_same_on_a_busy_core_data()
{
    QTest::addColumn<QImage>("page");
    QTest::addColumn<QString>("language");

    // Pages whose second look ran out of time at different points from
    // one run to the next while its budget was counted by the clock:
    // read at CERs of 0.021 to 0.120, and of 0.180 or 0.317.
    QTest::addRow("Gujarati, 8 pixels, turned 90")
        << turned(text_image(gujarati_lines, gujarati_font, 8), 90) << QStringLiteral("guj+eng");
    for (const int pixels : {12, 14})
        QTest::addRow("curled book page, %d pixels", pixels)
            << curled(text_image(book_lines, english_font, pixels), 60) << latin.language;
}

void SecondLookTest::a_page_reads_the_same_on_a_busy_core()
{
    QFETCH(QImage, page);
    QFETCH(QString, language);

    // Read again by the same tool, whose run has loaded what the page's
    // look needed, and by a new one, as the next run.
    const QString path = saved(page, QStringLiteral("steady"));
    TesseractTool tool;
    const QString alone = read_by(tool, path, language);
    {
        const BusyCore load(1);
        QCOMPARE(read_by(tool, path, language), alone);
    }
    TesseractTool next_run;
    const BusyCore load(3);
    QCOMPARE(read_by(next_run, path, language), alone);
}

void SecondLookTest::pages_turned_read_as_the_tool_reads_them_upright_data()
{
    QTest::addColumn<QImage>("upright");
    QTest::addColumn<QString>("language");

    // Hebrew whose every other line carries its vowel points, which the
    // engine reads weakly the right way up (a CER of 0.38 to 0.44, at a mean
    // confidence of some 50), and upside down as garbage at much the same.
    for (const QString& font : {QStringLiteral("Noto Sans Hebrew"), QStringLiteral("Noto Serif Hebrew")})
        QTest::addRow("Hebrew with its points, %s", qPrintable(font))
            << text_image(pointed_hebrew_lines, font, 22) << QStringLiteral("heb+eng");
}

void SecondLookTest::pages_turned_read_as_the_tool_reads_them_upright()
{
    QFETCH(QImage, upright);
    QFETCH(QString, language);

    const QString upright_path = saved(upright, QStringLiteral("upright"));
    const QString turned_path = saved(turned(upright, 180), QStringLiteral("turned"));
    const QString truth = pointed_hebrew_lines.join(QLatin1Char('\n'));
    const double tool_upright = character_error_rate(cli_text(upright_path, language), truth);
    TesseractTool tool;
    const QString text = read_by(tool, turned_path, language);
    const double after = character_error_rate(text, truth);
    qInfo("CER %.3f upside down, %.3f as the tool reads the page upright", after, tool_upright);
    QVERIFY2(after <= tool_upright + 0.02, qPrintable(text));
}

void SecondLookTest::second_readings_never_read_worse_data()
{
    QTest::addColumn<QImage>("page");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("truth");

    // Addresses as a screenshot shows them: an enlarged reading read "." as
    // "_" in a few places, at the same confidence.
    const QStringList addresses = {
        QStringLiteral("To: Peter Parker <peter.parker@test.com>; HArD To ReAd"),
        QStringLiteral("<HArDToReAd@test.com>; 0815 <0815@test.com>; Invalid_one <notvalid@test>;"),
    };
    for (const int pixels : {9, 10, 11, 12})
        QTest::addRow("addresses at %d pixels", pixels)
            << text_image(addresses, english_font, pixels) << latin.language << joined(addresses);
    // Lines of two parts, which an enlarged reading split into two columns,
    // each of them sure and their order lost.
    QStringList totals;
    for (int line = 0; line < 12; ++line)
        totals << QStringLiteral("Total %1.%2 EUR, ref %3-%4, this not have his")
                      .arg(100 + 7 * line)
                      .arg(10 + line)
                      .arg(30 + line)
                      .arg(100 + 3 * line);
    for (const int pixels : {9, 10})
        QTest::addRow("totals at %d pixels", pixels)
            << text_image(totals, english_font, pixels) << latin.language << joined(totals);
    // A number with a little white round it, read right, and with a margin
    // as "8038", less confidently.
    QTest::addRow("808 with 4 pixels of white round it")
        << crop_in_white(QStringLiteral("808"), QStringLiteral("Liberation Sans"), 30, 4) << latin.language
        << QStringLiteral("808");
    // Lines cut to their ink, which a reading with a margin read with a word
    // in Latin letters, more confidently: "MbCTHOCTH" for "мьстности",
    // "ObK" for "οὐκ", "oil" for "أبو", "Saal" for "الشيخ".
    QTest::addRow("Russian before 1918, 28 pixels, cut to its ink")
        << cropped_to_ink(text_image({russian_line}, QStringLiteral("Noto Serif"), 28)) << QStringLiteral("rus+eng")
        << russian_line;
    QTest::addRow("polytonic Greek, 30 pixels, cut to its ink")
        << cropped_to_ink(text_image({greek_line}, QStringLiteral("Noto Serif Display"), 30)) << QStringLiteral("grc+eng")
        << greek_line;
    QTest::addRow("Arabic, 16 pixels, cut to its ink")
        << cropped_to_ink(text_image({arabic_line}, naskh_font, 16)) << QStringLiteral("ara+eng") << arabic_line;
    QTest::addRow("other Arabic, 10 pixels, cut to its ink")
        << cropped_to_ink(text_image({other_arabic_line}, naskh_font, 10)) << QStringLiteral("ara+eng")
        << other_arabic_line;
    // Labels that the engine reads upright with every character sure, at a
    // low word confidence, and upside down as surely: "S8600N", "TE900N",
    // "6LTOON" and "6ZTOON" with no word that a list knows.
    for (const auto& [text, pixels] : {std::tuple{"N00985", 24}, std::tuple{"N00631", 26}, std::tuple{"N00179", 24},
                                       std::tuple{"N00179", 30}})
        QTest::addRow("label %s in %d pixels", text, pixels)
            << label_image(QString::fromLatin1(text), label_size, english_font, pixels) << latin.language
            << QString::fromLatin1(text);
}

void SecondLookTest::second_readings_never_read_worse()
{
    QFETCH(QImage, page);
    QFETCH(QString, language);
    QFETCH(QString, truth);

    const QString path = saved(page, QStringLiteral("never-worse"));
    TesseractTool tool;
    const QString text = read_by(tool, path, language);
    const double after = character_error_rate(text, truth);
    const double before = character_error_rate(cli_text(path, language), truth);
    qInfo("CER %.3f, the tool's %.3f", after, before);
    QVERIFY2(after <= before, qPrintable(text));
}

void SecondLookTest::labels_in_one_run_are_read_upright()
{
    // Labels of a letter and five digits, in the sizes about 28 pixels at
    // which some read upside down: one of 300 at 28 pixels, and one of
    // three at 24, 26 or 30.
    std::vector<QImage> labels;
    QStringList truths;
    for (int label = 0; label < 400; ++label) {
        truths << QStringLiteral("N%1").arg(label * 7919 % 100000, 5, 10, QLatin1Char('0'));
        labels.push_back(label_image(truths.constLast(), label_size, english_font, 24 + 2 * (label % 4)));
    }
    const QString folder = work_.filePath(QStringLiteral("labels"));
    write_in_listing_order(folder, labels);
    QStringList texts;
    {
        const StreamCapture out(STDOUT_FILENO);
        transcribe_folder(QStringLiteral("01_英語 / English"), folder,
                          {[&](const QString& text) { texts << text; }, [](int) {}});
    }
    QCOMPARE(texts.size(), truths.size());
    // Upright, a reading starts with the letter; turned, it ends with it.
    QStringList turned;
    for (qsizetype label = 0; label < texts.size(); ++label)
        if (!texts[label].startsWith(QLatin1Char('N')) || texts[label].endsWith(QLatin1Char('N')))
            turned << truths[label] + QStringLiteral(" as ") + texts[label];
    QVERIFY2(turned.isEmpty(), qPrintable(turned.join(QStringLiteral(", "))));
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
    // What the second look may cost: a legible page none, -1 where any is
    // fine. A look (at the reading and the ink past the first judgement) is
    // what a page costs before any reading.
    QTest::addColumn<int>("more_readings");
    QTest::addColumn<int>("looks");

    for (const Script& script : {latin, cyrillic, devanagari, hebrew})
        QTest::addRow("%s", script.name) << upright(script) << script.language << 0 << 0;
    QTest::addRow("Japanese") << text_image(japanese_lines, japanese_font, 32) << QStringLiteral("jpn+eng") << 0 << 0;
    QTest::addRow("Gujarati") << text_image(gujarati_lines, gujarati_font, 32) << QStringLiteral("guj+eng") << 0 << 0;
    // Dark areas beside legible text: no uneven light, no text outside the words.
    const QImage paragraph = upright(latin);
    QTest::addRow("bilevel scan with a photo and a black border")
        << bilevel(in_black_border(beside_dark_photo(paragraph))) << latin.language << 0 << 0;
    QTest::addRow("dark photo beside a paragraph") << beside_dark_photo(paragraph) << latin.language << 0 << 0;
    QTest::addRow("dark banner") << under_banner(paragraph, QStringLiteral("Annual Report")) << latin.language << 0 << 0;
    QTest::addRow("black border") << in_black_border(paragraph) << latin.language << 0 << 0;
    QTest::addRow("phone photo of a page") << phone_photo(paragraph) << latin.language << 0 << 0;
    QTest::addRow("code") << text_image(code_lines, QStringLiteral("DejaVu Sans Mono"), 28) << latin.language << 0 << 0;
    // Its few labels read doubtfully: looked at, and nothing in them to mend.
    QTest::addRow("bar chart") << report_chart() << latin.language << 0 << 1;
    // No text: looked at, and no line found.
    QTest::addRow("photo of clouds") << cloud_photo(1200, 800, 1) << latin.language << 0 << 1;
    QTest::addRow("grey noise") << noise_photo(800, 600, 2) << latin.language << 0 << 1;
    // Read weakly, in a script that orientation detection does not know.
    const QImage sharp = text_image(gujarati_lines, gujarati_font, 32);
    QTest::addRow("Gujarati, blurred")
        << sharp.scaled(sharp.size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
               .scaled(sharp.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        << QStringLiteral("guj+eng") << -1 << 1;
    // Read weakly, its letters small: a sample of it enlarged, which reads
    // no better, and nothing more.
    QTest::addRow("Dhivehi, read weakly upright")
        << text_image(thaana_lines, thaana_font, 32) << QStringLiteral("div") << 1 << 1;
}

void SecondLookTest::upright_pages_keep_their_first_reading()
{
    QFETCH(QImage, page);
    QFETCH(QString, language);
    QFETCH(int, more_readings);
    QFETCH(int, looks);

    const QString path = saved(page, QStringLiteral("upright"));
    TesseractTool tool;
    const QString text = read_by(tool, path, language);
    qInfo("%d looks, %d more readings", tool.second_look().looks(), tool.second_look().readings());
    QCOMPARE(text, cli_text(path, language));
    if (more_readings >= 0)
        QCOMPARE(tool.second_look().readings(), more_readings);
    QCOMPARE(tool.second_look().looks(), looks);
}

void SecondLookTest::legible_pages_never_load_the_vertical_model_data()
{
    QTest::addColumn<QImage>("page");
    QTest::addColumn<bool>("loads");

    const QImage lines = text_image(japanese_lines, japanese_font, 32);
    QTest::addRow("Japanese lines") << lines << false;
    QTest::addRow("Japanese lines under a dark banner") << under_banner(lines, QStringLiteral("Annual Report")) << false;
    QTest::addRow("Japanese lines, a phone photo") << phone_photo(lines) << false;
    QTest::addRow("bar chart") << report_chart() << false;
    // The watch sees a load where there is one.
    QTest::addRow("vertical Japanese") << vertical_columns(novel_columns, japanese_serif, 48) << true;
}

void SecondLookTest::legible_pages_never_load_the_vertical_model()
{
    QFETCH(QImage, page);
    QFETCH(bool, loads);

    const QString path = saved(page, QStringLiteral("legible"));
    const QString data = data_folder_with(work_.filePath(QString::fromUtf8(QTest::currentDataTag())),
                                          {QStringLiteral("eng"), QStringLiteral("jpn")});
    // A copy of its own: the engine's data folder is shared with the tests
    // that run beside this one.
    const QString vertical = data + QStringLiteral("/jpn_vert.traineddata");
    QVERIFY(QFile::copy(QDir(system_tessdata()).filePath(QStringLiteral("jpn_vert.traineddata")), vertical));
    const ScopedEnvironment environment("TESSDATA_PREFIX", QFile::encodeName(data));
    TesseractTool tool;
    const OpenWatch watch(vertical);
    QVERIFY(watch.valid());
    read_by(tool, path, QStringLiteral("jpn+eng"));
    QCOMPARE(watch.opened(), loads);
}

void SecondLookTest::turned_pages_need_no_orientation_data()
{
    // A sample of the page read turned tells which way is up, in any script
    // the row reads: a data folder without the orientation pack does.
    const QString path = saved(turned(upright(latin), 180), QStringLiteral("turned-without-orientation-data"));
    const QString data = data_folder_with(work_.filePath(QStringLiteral("without-orientation")), {QStringLiteral("eng")});
    const ScopedEnvironment environment("TESSDATA_PREFIX", QFile::encodeName(data));
    TesseractTool tool;
    const QString text = read_by(tool, path, QStringLiteral("eng"));
    QVERIFY2(character_error_rate(text, joined(latin_lines)) <= 0.02, qPrintable(text));
}

void SecondLookTest::a_confident_reading_of_a_few_words_is_looked_at_again()
{
    // A title the engine reads at 96, above a paragraph at 30 degrees of which
    // it reads nothing: 8 % of the ink lies in the words found.
    const QImage page = stacked(text_image({QStringLiteral("Minutes of the committee")}, english_font, 32),
                                skewed(upright(latin), 30));
    const QString path = saved(page, QStringLiteral("few-words"));
    TesseractTool tool;
    read_by(tool, path, latin.language);
    QCOMPARE(tool.second_look().looks(), 1);
}

void SecondLookTest::a_blank_page_stays_empty_at_the_cost_of_one_reading_at_most()
{
    const QString path = saved(blank_image(2480, 3508), QStringLiteral("blank"));
    TesseractTool tool;
    QCOMPARE(read_by(tool, path, QStringLiteral("jpn+eng")), QString());
    QVERIFY2(tool.second_look().readings() <= 1, qPrintable(QString::number(tool.second_look().readings())));
}

void SecondLookTest::a_blank_page_is_segmented_no_more_often_than_by_the_tool()
{
    const QString path = saved(blank_image(2480, 3508), QStringLiteral("blank-segmented"));
    TesseractTool tool;
    // Once before, so that loading the language (which silences the engine's
    // diagnostics again) is over.
    QCOMPARE(read_by(tool, path, QStringLiteral("eng")), QString());
    int program = 0;
    {
        const EmptyPageReports reports;
        const StreamCapture diagnostics(STDERR_FILENO);
        QCOMPARE(read_by(tool, path, QStringLiteral("eng")), QString());
        program = empty_page_reports(diagnostics.text());
    }
    // Its passes are in its diagnostics on standard error, which cli_text leaves out.
    QProcess tesseract;
    tesseract.setProcessEnvironment(command_line_tool_environment());
    tesseract.start(QStringLiteral("tesseract"),
                    {path, QStringLiteral("stdout"), QStringLiteral("-c"), QStringLiteral("textord_debug_tabfind=1")});
    QVERIFY(wait_for_end(tesseract));
    const int tool_passes = empty_page_reports(QString::fromUtf8(tesseract.readAllStandardError()));
    qInfo("segmented %d times, the command-line tool %d times", program, tool_passes);
    QVERIFY(program >= 1);
    QVERIFY2(program <= tool_passes, qPrintable(QString::number(program)));
}

void SecondLookTest::the_replacing_rule_holds_at_its_bounds_data()
{
    QTest::addColumn<int>("first_mean");
    QTest::addColumn<int>("first_sure");
    QTest::addColumn<int>("mean_confidence");
    QTest::addColumn<int>("characters");
    QTest::addColumn<int>("sure_characters");
    // How many characters of the second reading's text differ from the
    // first's, which is as long (-1: texts wholly unlike), and its lines
    // against the first's 10.
    QTest::addColumn<int>("differing");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("replaces");

    const int same = int(Position::same), framed = int(Position::framed), moved = int(Position::moved),
              judged = int(Position::judged);
    // A second reading that is doubtful itself (a mean confidence of 80)
    // replaces by the margins. In the same position: 1.05 times the first's
    // sure characters and 2.
    QTest::addRow("same position, at the bound") << 50 << 100 << 80 << 107 << 107 << -1 << 10 << same << true;
    QTest::addRow("same position, one below") << 50 << 100 << 80 << 106 << 106 << -1 << 10 << same << false;
    QTest::addRow("same position, after an empty reading") << 50 << 0 << 80 << 2 << 2 << -1 << 10 << same << true;
    // Nor then when it differs from the first in only a few characters (3 %
    // of them at most), or holds the same text in more lines: columns where
    // the first read lines across.
    QTest::addRow("same position, 3 of 107 characters otherwise")
        << 50 << 100 << 95 << 107 << 107 << 3 << 10 << same << false;
    QTest::addRow("same position, 4 of 107 characters otherwise")
        << 50 << 100 << 95 << 107 << 107 << 4 << 10 << same << true;
    QTest::addRow("same position, its lines split") << 50 << 100 << 95 << 107 << 107 << -1 << 17 << same << false;
    QTest::addRow("same position, one line fewer than split") << 50 << 100 << 95 << 107 << 107 << -1 << 16 << same << true;
    QTest::addRow("moved, its lines split") << 50 << 100 << 95 << 107 << 107 << -1 << 17 << moved << true;
    // In a white margin, or read as one line: another text, at most 5 less
    // confident, with four fifths of the characters or all but one, weak or
    // not.
    QTest::addRow("framed, 5 less confident") << 92 << 100 << 87 << 100 << 100 << -1 << 10 << framed << true;
    QTest::addRow("framed, 6 less confident") << 93 << 100 << 87 << 100 << 100 << -1 << 10 << framed << false;
    QTest::addRow("framed, the same text") << 92 << 100 << 87 << 100 << 100 << 0 << 10 << framed << false;
    QTest::addRow("framed, four fifths of the characters") << 92 << 100 << 87 << 80 << 0 << -1 << 10 << framed << true;
    QTest::addRow("framed, fewer characters") << 92 << 100 << 87 << 79 << 79 << -1 << 10 << framed << false;
    QTest::addRow("framed, one character fewer") << 92 << 4 << 92 << 3 << 3 << -1 << 10 << framed << true;
    QTest::addRow("framed, two characters fewer") << 92 << 5 << 92 << 3 << 3 << -1 << 10 << framed << false;
    // After a reading of nothing, any that is not weak, however few its sure characters.
    QTest::addRow("moved, after nothing, three sure characters") << 90 << 0 << 90 << 3 << 3 << -1 << 10 << moved << true;
    QTest::addRow("moved, after nothing, weak") << 90 << 0 << 69 << 3 << 3 << -1 << 10 << moved << false;
    // Moved: 1.15 times and 5.
    QTest::addRow("moved, at the bound") << 50 << 100 << 80 << 120 << 120 << -1 << 10 << moved << true;
    QTest::addRow("moved, one below") << 50 << 100 << 80 << 119 << 119 << -1 << 10 << moved << false;
    QTest::addRow("moved, by the same-position margin") << 50 << 100 << 80 << 107 << 107 << -1 << 10 << moved << false;
    // One that is sure of itself (a mean of 88 or more, 90 % of its
    // characters sure), where the first was doubtful: as many sure characters
    // and the few more.
    QTest::addRow("sure, moved, at the bound") << 50 << 100 << 88 << 105 << 105 << -1 << 10 << moved << true;
    QTest::addRow("sure, moved, one below") << 50 << 100 << 88 << 104 << 104 << -1 << 10 << moved << false;
    QTest::addRow("sure, same position, at the bound") << 50 << 100 << 95 << 102 << 102 << -1 << 10 << same << true;
    QTest::addRow("sure, same position, one below") << 50 << 100 << 95 << 101 << 101 << -1 << 10 << same << false;
    QTest::addRow("one below sure by its mean") << 50 << 100 << 87 << 105 << 105 << -1 << 10 << moved << false;
    QTest::addRow("one below sure by its share") << 50 << 100 << 95 << 117 << 105 << -1 << 10 << moved << false;
    QTest::addRow("at the least sure share") << 50 << 100 << 95 << 116 << 105 << -1 << 10 << moved << true;
    // A weak one (a mean below 70, or fewer than 80 % of its characters
    // sure) replaces only a weak first, and only 15 more confident with 1.5
    // times its sure characters and 5.
    QTest::addRow("weak, at the bounds") << 50 << 10 << 65 << 500 << 20 << -1 << 10 << moved << true;
    QTest::addRow("weak, one below in confidence") << 50 << 10 << 64 << 500 << 20 << -1 << 10 << moved << false;
    QTest::addRow("weak, one below in sure characters") << 50 << 10 << 65 << 500 << 19 << -1 << 10 << moved << false;
    QTest::addRow("weak, in the same position") << 50 << 10 << 65 << 500 << 20 << -1 << 10 << same << true;
    QTest::addRow("weak, after a first that is not weak") << 80 << 10 << 69 << 500 << 500 << -1 << 10 << moved << false;
    QTest::addRow("at the least mean confidence") << 80 << 10 << 70 << 500 << 500 << -1 << 10 << moved << true;
    QTest::addRow("weak by its share of sure characters") << 80 << 10 << 95 << 500 << 399 << -1 << 10 << moved << false;
    QTest::addRow("at the least share of sure characters") << 80 << 10 << 95 << 500 << 400 << -1 << 10 << moved << true;
    // Turned as a sample or orientation detection judged a weak first
    // reading: as many sure characters, and at most 5 less confident, weak
    // or not; otherwise as moved.
    QTest::addRow("judged, 5 less confident") << 50 << 43 << 45 << 200 << 43 << -1 << 10 << judged << true;
    QTest::addRow("judged, 6 less confident") << 50 << 43 << 44 << 200 << 43 << -1 << 10 << judged << false;
    QTest::addRow("judged, one sure character fewer") << 50 << 43 << 60 << 200 << 42 << -1 << 10 << judged << false;
    QTest::addRow("judged, after a first that is not weak") << 80 << 100 << 85 << 119 << 119 << -1 << 10 << judged << false;
    QTest::addRow("judged, after a first that is not weak, by the moved margin")
        << 80 << 100 << 85 << 120 << 120 << -1 << 10 << judged << true;
    // After a first reading that was sure itself, one that is sure needs the
    // margin all the same.
    QTest::addRow("sure, after a sure first, below the margin") << 95 << 100 << 95 << 103 << 103 << -1 << 10 << same
                                                                << false;
}

void SecondLookTest::the_replacing_rule_holds_at_its_bounds()
{
    QFETCH(int, first_mean);
    QFETCH(int, first_sure);
    QFETCH(int, mean_confidence);
    QFETCH(int, characters);
    QFETCH(int, sure_characters);
    QFETCH(int, differing);
    QFETCH(int, lines);
    QFETCH(int, position);
    QFETCH(bool, replaces);

    // A weak first reading has half its characters sure; one that is not,
    // all of them.
    const bool first_weak = first_mean < 70;
    Reading first = reading_of(first_mean, first_weak ? std::max(first_sure * 2, characters) : first_sure, first_sure,
                               'a', 10);
    Reading second = reading_of(mean_confidence, characters, sure_characters, 'b', lines);
    if (differing >= 0) {
        first.text.assign(std::size_t(characters), 'a');
        second.text = first.text;
        second.text.replace(0, std::size_t(differing), std::size_t(differing), 'b');
    }
    // Both in the row's script, the second with all ten of its words known
    // and the first with none: the evidence that a turn needs besides, whose
    // bounds the parts' test of the script's evidence holds.
    first.letters = first.own_letters = first.characters;
    second.letters = second.own_letters = second.characters;
    first.lettered_words = second.lettered_words = second.known_words = 10;
    QCOMPARE(::replaces(second, first, Position(position)), replaces);
}

void SecondLookTest::missing_packs_leave_the_first_reading_data()
{
    QTest::addColumn<QImage>("page");
    QTest::addColumn<QString>("language");
    // The vertical model's data as a named pipe, which would block a reader
    // that opened it until a writer came.
    QTest::addColumn<bool>("pipe");

    const QImage columns = vertical_columns(novel_columns, japanese_serif, 48);
    QTest::addRow("vertical, without the vertical model") << columns << QStringLiteral("jpn+eng") << false;
    QTest::addRow("vertical, the vertical model a named pipe") << columns << QStringLiteral("jpn+eng") << true;
}

void SecondLookTest::missing_packs_leave_the_first_reading()
{
    QFETCH(QImage, page);
    QFETCH(QString, language);
    QFETCH(bool, pipe);

    const QString path = saved(page, QStringLiteral("without"));
    const QString folder = data_folder_with(work_.filePath(QString::fromUtf8(QTest::currentDataTag())),
                                            {QStringLiteral("eng"), QStringLiteral("jpn")});
    if (pipe)
        QCOMPARE(::mkfifo(QFile::encodeName(folder + QStringLiteral("/jpn_vert.traineddata")).constData(), 0644), 0);
    const ScopedEnvironment data("TESSDATA_PREFIX", QFile::encodeName(folder));
    TesseractTool tool;
    const QString text = read_by(tool, path, language);
    QCOMPARE(text, cli_text(path, language));
}

void SecondLookTest::pages_get_the_readings_their_measures_ask_for_data()
{
    QTest::addColumn<QImage>("page");
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("looks");
    // The readings past the first: at least, and at most (-1: any number).
    QTest::addColumn<int>("fewest");
    QTest::addColumn<int>("most");

    // No ink at all: nothing to look at.
    QTest::addRow("a blank page") << blank_image(400, 200) << latin.language << 0 << 0 << 0;
    // Shapes of a letter's size that touch no edge of the page, too few for
    // lines: no text cut to its ink, nothing to read again.
    QImage circles = blank_image(400, 120);
    {
        QPainter painter(&circles);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::black);
        for (int circle = 0; circle < 6; ++circle)
            painter.drawEllipse(QRectF(20 + 60 * circle, 45, 30, 30));
    }
    QTest::addRow("six black circles") << circles << latin.language << 1 << 0 << 0;
    // Letters of 10 pixels, read doubtfully: a sample of them enlarged.
    QTest::addRow("Japanese in letters 10 pixels high")
        << text_image(japanese_lines, japanese_font, 12) << QStringLiteral("jpn+eng") << 1 << 1 << -1;
    // Lines 2 degrees off level in uneven light, read well but for the
    // light: read once whole in even light, with no levelled sample besides.
    QTest::addRow("a page 2 degrees off level, shaded")
        << skewed(shaded(upright(latin), 0.5), 2) << latin.language << 1 << 1 << 1;
    // Letters of 8 pixels 1.5 degrees off level: a sample of them enlarged
    // and the page read whole so, with no levelled sample besides.
    QTest::addRow("a page of 8-pixel letters 1.5 degrees off level")
        << skewed(text_image(latin_lines, english_font, 8), 1.5) << latin.language << 1 << 2 << 2;
    // Columns 2 degrees off level: read once in columns, with no levelled
    // sample of them besides. Beside a page this small, orientation
    // detection's engine passes the look's memory allowance: a sample of
    // each quarter turn comes first.
    QTest::addRow("columns 2 degrees off level")
        << skewed(vertical_columns(novel_columns, japanese_serif, 32), 2) << QStringLiteral("jpn+eng") << 1 << 3 << 3;
    // A word cut to its ink in letters of some 450 pixels, 650000 pixels in
    // all: the engine does not read it as it is, and reads it with a margin.
    // In black and white: in colour, the copy with its margin of a letter's
    // height all round, 3.1 megapixels, passes the look's memory allowance
    // (read so, the run peaked at 83 MB against the tool's 42), and the word
    // is left as the engine first read it.
    const QImage big_word = cropped_to_ink(text_image({QStringLiteral("SALE")}, english_font, 600));
    QTest::addRow("a word cut to its ink, of 650000 pixels") << bilevel(big_word) << latin.language << 1 << 1 << 1;
    QTest::addRow("a word cut to its ink, of 650000 pixels in colour") << big_word << latin.language << 1 << 0 << 0;
    // A word cut to its ink with specks of dust, three a letter at most:
    // read with a margin as one line, and not filtered for grain as well.
    QImage specked = cropped_to_ink(text_image({QStringLiteral("SALE")}, english_font, 32));
    {
        QPainter painter(&specked);
        for (int speck = 0; speck < 12; ++speck)
            painter.fillRect(QRect(2 + speck * 37 % (specked.width() - 4), 2 + speck * 11 % (specked.height() - 4), 2, 2),
                             Qt::black);
    }
    QTest::addRow("a word cut to its ink, with specks") << specked << latin.language << 1 << 0 << 1;
}

void SecondLookTest::pages_get_the_readings_their_measures_ask_for()
{
    QFETCH(QImage, page);
    QFETCH(QString, language);
    QFETCH(int, looks);
    QFETCH(int, fewest);
    QFETCH(int, most);

    const QString path = saved(page, QStringLiteral("measured"));
    TesseractTool tool;
    read_by(tool, path, language);
    const int readings = tool.second_look().readings();
    qInfo("%d looks, %d more readings", tool.second_look().looks(), readings);
    QCOMPARE(tool.second_look().looks(), looks);
    QVERIFY2(readings >= fewest && (most < 0 || readings <= most), qPrintable(QString::number(readings)));
}

void SecondLookTest::a_photo_of_a_screen_is_read_by_a_local_threshold()
{
    // A phone's photo of five lines of code on a screen, blurred, in the
    // screen's moiré and grey light: the engine's threshold breaks its
    // letters into specks, and the engine reads nothing.
    const QString path = QStringLiteral(REAL_PHOTOS "/underline1.jpg");
    QCOMPARE(cli_text(path, latin.language).trimmed(), QString());
    TesseractTool tool;
    const QString text = read_by(tool, path, latin.language);
    QVERIFY2(text.contains(QLatin1String("the quick brown fox")) && text.contains(QLatin1String("http://www.foo.com")),
             qPrintable(text));
}

QTEST_MAIN(SecondLookTest)
#include "second_look_test.moc"

/*
 * Draws the images the benchmark reads and writes them under folders the caller names, returning
 * descriptions that pair each folder with a label and an OCR language string. Text comes from the
 * fixed sentence and phrase lists, is broken into lines by page_lines where whole sentences are
 * needed, drawn to a QImage and saved. Indices choose the text, the size and the file format, and
 * the random generators here start from fixed seeds, so repeated runs ask for the same pictures.
 * Folders are made before anything is saved into them. Some sets also keep an upright twin or the
 * true text beside the altered image.
 */
#include "corpus.h"

#include "heif_files.h"
#include "held_pages.h"
#include "test_support.h"

#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <array>
#include <functional>
#include <stdexcept>
#include <utility>

namespace {

// These labels travel in each CorpusFolder next to the language string: the English one goes with
// "eng", the Korean one with "kor+eng" and the Japanese one with "jpn+eng". Keep label and
// language in step when adding a folder.
const QString english_label = QStringLiteral("01_英語 / English");
const QString japanese_label = QStringLiteral("00_日本語 / Japanese");
const QString korean_label = QStringLiteral("03_韓国語 / Korea");

// Both the order and the spaces matter. Pages start at an index into this list, so inserting a
// sentence changes the text of the pages drawn from it, and page_lines splits on single spaces to
// find where a line may break. draw_heif_photos writes twelve lines, which is each sentence once.
const QStringList english_sentences = {
    QStringLiteral("The committee met on Tuesday to review the budget for the coming year."),
    QStringLiteral("Every invoice must carry the order number printed on the delivery note."),
    QStringLiteral("Please return the signed form before the end of the month."),
    QStringLiteral("The river rose by two metres overnight and closed the northern road."),
    QStringLiteral("Our office will be closed on Friday for the annual inventory."),
    QStringLiteral("She measured the distance twice and wrote both figures in the margin."),
    QStringLiteral("A small garden behind the library grows herbs for the school kitchen."),
    QStringLiteral("The train to Oxford leaves from platform four at a quarter past nine."),
    QStringLiteral("Temperatures fell below zero for the third night in a row."),
    QStringLiteral("He kept every letter in a wooden box under the stairs."),
    QStringLiteral("Shipping is free for orders above fifty pounds within the country."),
    QStringLiteral("The new bridge carries twelve thousand vehicles on a normal weekday."),
};

// These hold no spaces, so page_lines is called with `words` false for them and breaks between
// characters. draw_held_pages also joins them and cuts the result into columns by character count.
const QStringList japanese_sentences = {
    QStringLiteral("本日の会議では来年度の予算について話し合いました。"),
    QStringLiteral("請求書には必ず注文番号を記載してください。"),
    QStringLiteral("月末までに署名した書類を返送してください。"),
    QStringLiteral("川の水位が一晩で二メートル上がり、北側の道路が閉鎖されました。"),
    QStringLiteral("金曜日は棚卸しのため事務所を休業いたします。"),
    QStringLiteral("図書館の裏にある小さな庭では給食用の香草を育てています。"),
    QStringLiteral("東京行きの電車は九時十五分に四番線から発車します。"),
    QStringLiteral("三日続けて気温が零度を下回りました。"),
    QStringLiteral("新しい橋は平日に一万二千台の車が通ります。"),
    QStringLiteral("手紙はすべて階段の下の木箱にしまってあります。"),
};

// Written with spaces between words, so these take the same word-breaking path through page_lines
// as English.
const QStringList korean_sentences = {
    QStringLiteral("위원회는 화요일에 모여 내년 예산을 검토했습니다."),
    QStringLiteral("모든 송장에는 배송 전표에 인쇄된 주문 번호가 있어야 합니다."),
    QStringLiteral("서명한 양식을 월말까지 보내 주십시오."),
    QStringLiteral("강물이 밤사이 2미터 불어나 북쪽 도로가 닫혔습니다."),
    QStringLiteral("금요일에는 재고 조사로 사무실이 문을 닫습니다."),
};

// Mixed into the Japanese pages by page(), which is why their folders ask for "jpn+eng" rather
// than Japanese alone.
const QStringList english_in_japanese = {
    QStringLiteral("Order No. 20417 / Tokyo Office"),
    QStringLiteral("Contact: support@example.com"),
    QStringLiteral("Total amount 12,800 yen (tax included)"),
    QStringLiteral("Meeting room B, 3rd floor"),
};

// What screenshots and cut-outs hold: a label, a caption, a figure; a few
// words a line, where starting the engine costs more than recognising them.
const QStringList english_phrases = {
    QStringLiteral("Save changes?"),
    QStringLiteral("Order No. 20417"),
    QStringLiteral("Total: 12,800 yen"),
    QStringLiteral("Room B"),
    QStringLiteral("Closed"),
    QStringLiteral("Platform 4"),
    QStringLiteral("Next page"),
    QStringLiteral("Sign here"),
    QStringLiteral("Invoice"),
    QStringLiteral("Connection lost"),
    QStringLiteral("Print"),
};

const QStringList japanese_phrases = {
    QStringLiteral("保存しますか"),
    QStringLiteral("休業中"),
    QStringLiteral("合計金額"),
    QStringLiteral("会議室"),
    QStringLiteral("東京行き"),
    QStringLiteral("請求書"),
    QStringLiteral("接続エラー"),
};

// mkpath makes missing parents too and succeeds when the folder is already there, so drawing again
// into the same place works. Files left from an earlier run under other names stay. A failure
// throws, which stops the drawing before any image is saved to that folder.
void make_folder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot make " + folder.toStdString());
}

// Pads the index with zeros to three digits so that names sort in drawing order: index 7 gives
// "img007.png", or "img007.tif" with `tiff`. From 1000 on the number simply grows wider and that
// order by name ends.
QString image_name(int index, bool tiff)
{
    return QStringLiteral("img%1.%2").arg(index, 3, 10, QLatin1Char('0')).arg(tiff ? QStringLiteral("tif") : QStringLiteral("png"));
}

// One snippet: a few lines at a screen-like size.
QImage snippet(int index, bool japanese)
{
    // One to three lines, in turn. Index 4 gives two.
    const int lines = 1 + index % 3;
    QStringList text;
    for (int line = 0; line < lines; ++line) {
        // Steps by three, the greatest number of lines, so neighbouring snippets start on
        // different phrases until the list wraps. The second line of a Japanese snippet is
        // English, to mix the scripts: index 4 picks 12 and 13, which are entry 5 of the seven
        // Japanese phrases and entry 2 of the eleven English ones.
        const int pick = index * 3 + line;
        if (japanese && line != 1)
            text << japanese_phrases[pick % japanese_phrases.size()];
        else
            text << english_phrases[pick % english_phrases.size()];
    }
    // Runs through 20, 24, 28, 32 and 36 pixels. Its cycle of five and the cycle of three for the
    // line count meet again after 15 images, so a set of 15 holds each pairing of size and line
    // count once.
    const int pixel_size = 20 + 4 * (index % 5);
    return text_image(text, japanese ? japanese_font : english_font, pixel_size);
}

// Lines for a page: whole sentences broken to fit `width` pixels.
QStringList page_lines(const QStringList& sentences, const QFontMetrics& metrics, int width, int count, int seed,
                       bool words)
{
    // Finished lines collect in `lines`, while `line` is the one being filled. It is carried from
    // one sentence to the next, so a sentence may start in the middle of a line.
    QStringList lines;
    QString line;
    int next = seed;
    while (lines.size() < count) {
        // Starts at `seed` and wraps round the list, so any count can be filled. With the five
        // Korean sentences, seed 9 starts at entry 4 and goes on with entry 0. The seed must not
        // be negative, and the list must not be empty.
        const QString sentence = sentences[next++ % sentences.size()];
        // Without `words` the whole sentence is one piece. It is first tried in one go and taken
        // apart below when it does not fit.
        const QStringList pieces = words ? sentence.split(QLatin1Char(' ')) : QStringList(sentence);
        for (const QString& piece : pieces) {
            QString candidate = line.isEmpty() ? piece : line + (words ? QStringLiteral(" ") : QString()) + piece;
            if (metrics.horizontalAdvance(candidate) <= width) {
                line = candidate;
                continue;
            }
            if (!words) {
                // Japanese breaks between any two characters.
                for (const QChar c : piece) {
                    // Say ten characters fit, the line holds four and the piece has twelve. Six go
                    // onto the line, the seventh pushes it out and starts a new one, and the last
                    // six stay in `line` for the next sentence to follow.
                    if (metrics.horizontalAdvance(line + c) > width) {
                        lines << line;
                        line.clear();
                    }
                    line += c;
                }
                // The characters are already placed. Falling through to the word case would push
                // the unfinished line and then add the whole sentence a second time.
                continue;
            }
            // The word that did not fit starts the next line, without a space before it.
            lines << line;
            line = piece;
        }
    }
    // The count is checked between sentences, so a long one can add more lines than asked for; the
    // extra ones are cut here. What is still in `line` is dropped, so the text may stop in
    // mid-sentence.
    lines = lines.mid(0, count);
    return lines;
}

// Draws one scanned-looking letter: text in dark grey on an off-white sheet, then specks over it.
// `index` chooses the first sentence and seeds the specks.
QImage page(int index, bool japanese)
{
    constexpr int width = 2480;  // A4 at 300 dpi
    constexpr int height = 3508;
    constexpr int margin = 300;
    constexpr int pixel_size = 42;  // 10 points at 300 dpi
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(QColor(246, 246, 246));

    QFont font(japanese ? japanese_font : english_font);
    font.setPixelSize(pixel_size);
    const QFontMetrics metrics(font);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(25, 25, 25));
    // Line distance of 1.3 times the font's own. Multiplying before dividing keeps the integer
    // result close: 60 gives 78, where 13 / 10 taken first would give 1.
    const int spacing = metrics.lineSpacing() * 13 / 10;
    // A short letter rather than a dense book page: recognition still
    // dominates by far, and the benchmark stays within minutes on two cores.
    const int line_count = japanese ? 6 : 8;
    QStringList lines;
    if (japanese) {
        // Paragraphs of Japanese with lines of English between them.
        const QStringList body = page_lines(japanese_sentences, metrics, width - 2 * margin, line_count, index, false);
        // With six lines, this replaces the last one, i = 5, by an English line. On page 0 that is
        // entry 5 % 4 = 1. The Japanese line that stood there is lost, not moved down.
        for (int i = 0; i < body.size(); ++i)
            lines << (i % 6 == 5 ? english_in_japanese[(index + i) % english_in_japanese.size()] : body[i]);
    } else {
        lines = page_lines(english_sentences, metrics, width - 2 * margin, line_count, index, true);
    }
    // drawText takes the baseline, not the top of the text, so the ascent is added to keep the
    // first line's top at the margin.
    int baseline = margin + metrics.ascent();
    for (int i = 0; i < lines.size(); ++i) {
        // A blank line now and then, as between paragraphs.
        if (i % 9 == 8) {
            baseline += spacing;
            continue;
        }
        painter.drawText(margin, baseline, lines[i]);
        baseline += spacing;
    }
    // The painter has to let go of the image before its pixels are set directly and it is
    // returned.
    painter.end();

    // Dust and toner specks, as a scanner leaves them.
    QRandomGenerator random(quint32(1000 + index));
    // bounded() stays below its argument, so each speck falls inside the image. The seed depends
    // on the index alone, so the English and the Japanese page of one index get their specks in
    // the same places.
    for (int speck = 0; speck < 3000; ++speck) {
        const int x = random.bounded(width);
        const int y = random.bounded(height);
        image.setPixel(x, y, qRgb(90, 90, 90));
    }
    return image;
}

// `per_language` images drawn by `draw` into an English and a Japanese folder.
Corpus draw_corpus(const QString& name, const QString& where, int per_language, QImage (*draw)(int, bool))
{
    // Folders are added in the order English, Japanese. Within each, even indices are saved as PNG
    // and odd ones as TIFF, so both readers get work in both languages.
    Corpus corpus{name, {}};
    for (const bool japanese : {false, true}) {
        const QString folder = where + (japanese ? QStringLiteral("/jpn") : QStringLiteral("/eng"));
        make_folder(folder);
        for (int i = 0; i < per_language; ++i)
            save_image(draw(i, japanese), folder + QLatin1Char('/') + image_name(i, i % 2 == 1));
        corpus.folders.push_back({folder, japanese ? japanese_label : english_label,
                                  japanese ? QStringLiteral("jpn+eng") : QStringLiteral("eng")});
    }
    return corpus;
}

}  // namespace

// Fifteen a language, 30 images in all, which covers each size and line count that snippet() can
// combine.
Corpus draw_snippets(const QString& where)
{
    return draw_corpus(QStringLiteral("snippets"), where, 15, snippet);
}

Corpus draw_pages(const QString& where)
{
    return draw_corpus(QStringLiteral("pages"), where, 5, page);
}

// Mixes both languages in one folder, hence "jpn+eng" for all of it. Language changes with every
// image and format with every second one, so four images in a row are English PNG, Japanese PNG,
// English TIFF and Japanese TIFF.
CorpusFolder draw_many_snippets(const QString& folder, int count)
{
    make_folder(folder);
    for (int i = 0; i < count; ++i)
        save_image(snippet(i, i % 2 == 1), folder + QLatin1Char('/') + image_name(i, i % 4 >= 2));
    return {folder, japanese_label, QStringLiteral("jpn+eng")};
}

// Returns the plain folder first and the padded one second. Both get the same encoded bytes under
// the same file name, so that the file's size is what differs between them.
std::pair<CorpusFolder, CorpusFolder> draw_padded_png(const QString& folder, const QString& padded_folder,
                                                      qint64 padding)
{
    make_folder(folder);
    make_folder(padded_folder);
    const QByteArray png = png_of(text_image({QStringLiteral("Read where it lies")}));
    write_file(folder + QStringLiteral("/page.png"), png);
    write_padded_with_zeros(padded_folder + QStringLiteral("/page.png"), png, png.size() + padding);
    return {{folder, english_label, QStringLiteral("eng")}, {padded_folder, english_label, QStringLiteral("eng")}};
}

// All pages are held in memory until the file is written. Numbers keep one width up to page 9999:
// page 7 reads "Page 0007".
CorpusFolder draw_multipage_tiff(const QString& folder, int pages)
{
    make_folder(folder);
    std::vector<QImage> images;
    // Numbers of one width, so that every page costs the engine the same.
    for (int page = 1; page <= pages; ++page)
        images.push_back(text_image({QStringLiteral("Page %1").arg(page, 4, 10, QLatin1Char('0'))}, english_font, 20));
    save_multipage_tiff(images, folder + QStringLiteral("/pages.tif"));
    return {folder, english_label, QStringLiteral("eng")};
}

// For each kind of awkward page, writes the page as held and the same text upright into sibling
// folders, under equal file names, and keeps the text itself in `truths` by that name. Results can
// thus be matched by name across the three.
std::vector<HeldKind> draw_held_pages(const QString& where)
{
    constexpr int pages = 4;
    // How each kind is drawn: its lines a page, the pixel size of the page
    // upright, and the page as held, made from its lines and the page upright.
    enum class Script { english, korean, japanese_columns };
    // `hold` gets the upright image for kinds that distort it, the lines for a kind that draws
    // them anew at another size, and the page number to vary the effect. It is null for the kind
    // whose held image is built in the loop below, and that kind's line_count is not read.
    struct Kind {
        const char* name;
        Script script;
        int line_count;
        int pixel_size;
        std::function<QImage(const QStringList& lines, const QImage& upright, int i)> hold;
    };
    // For pages 0 to 3 the page number gives turns of 90, 180, 270 and 90 degrees, skews of 5, -5,
    // 3 and -5, and desk angles of 30, -20, 45 and -12. Odd shaded pages are turned by 180, shaded
    // and turned back, which moves the shadow to the other side while the text stays upright.
    const std::vector<Kind> kinds = {
        {"turned", Script::english, 8, 40,
         [](const QStringList&, const QImage& page, int i) { return turned(page, (i % 3 + 1) * 90); }},
        {"skewed", Script::english, 8, 40,
         [](const QStringList&, const QImage& page, int i) { return skewed(page, i % 2 ? -5.0 : 5.0 - i); }},
        {"shaded", Script::english, 8, 40,
         [](const QStringList&, const QImage& page, int i) {
             // The shadow on the left or on the right.
             return i % 2 ? turned(shaded(turned(page, 180), 0.25), 180) : shaded(page, 0.25);
         }},
        {"turned and shaded", Script::english, 8, 40,
         [](const QStringList&, const QImage& page, int i) { return shaded(turned(page, 180 + 90 * (i % 2)), 0.25); }},
        {"vertical", Script::japanese_columns, 0, 40, nullptr},
        {"on a desk", Script::english, 8, 40,
         [](const QStringList&, const QImage& page, int i) { return skewed(page, std::array{30.0, -20.0, 45.0, -12.0}[i % 4]); }},
        // A book's page: 24 lines, enough for dewarping's model.
        {"curled", Script::english, 24, 28,
         [](const QStringList&, const QImage& page, int) { return curled(page, 60); }},
        // Screen text below the engine's least x-height; upright, the same
        // lines at about the size the second look enlarges them to.
        {"small", Script::english, 8, 24,
         [](const QStringList& lines, const QImage&, int i) { return text_image(lines, english_font, 8 + i % 2); }},
        {"cut to its ink", Script::english, 1, 32,
         [](const QStringList&, const QImage& page, int) { return cropped_to_ink(page); }},
        {"grainy", Script::english, 8, 20, [](const QStringList&, const QImage& page, int) { return grainy(page); }},
        // Upright already: the layout analysis loses the lines of the page as it is.
        {"Korean lines", Script::korean, 4, 32, [](const QStringList&, const QImage& page, int) { return page; }},
    };
    std::vector<HeldKind> held;
    for (const Kind& kind : kinds) {
        // The name becomes a folder name with hyphens for spaces, such as "turned-and-shaded".
        // Kinds need different names, or a later one would write over an earlier one's images.
        const QString folder = where + QLatin1Char('/') + QString::fromLatin1(kind.name).replace(QLatin1Char(' '), QLatin1Char('-'));
        const QString label = kind.script == Script::english ? english_label
                              : kind.script == Script::korean ? korean_label
                                                              : japanese_label;
        const QString language = kind.script == Script::english ? QStringLiteral("eng")
                                 : kind.script == Script::korean ? QStringLiteral("kor+eng")
                                                                 : QStringLiteral("jpn+eng");
        const QString font_family = kind.script == Script::english ? english_font
                                    : kind.script == Script::korean ? QStringLiteral("Noto Sans CJK KR")
                                                                    : japanese_font;
        HeldKind result{QString::fromLatin1(kind.name),
                        {folder + QStringLiteral("/held"), label, language},
                        {folder + QStringLiteral("/upright"), label, language},
                        {}};
        make_folder(result.held.folder);
        make_folder(result.upright.folder);
        QFont font(font_family);
        font.setPixelSize(kind.pixel_size);
        const QFontMetrics metrics(font);
        for (int i = 0; i < pages; ++i) {
            QStringList lines;
            QImage as_held;
            if (kind.script == Script::japanese_columns) {
                // A novel's page: columns of sixteen characters from the right.
                const QString text = japanese_sentences[i % japanese_sentences.size()]
                                     + japanese_sentences[(i + 3) % japanese_sentences.size()]
                                     + japanese_sentences[(i + 6) % japanese_sentences.size()];
                // Each entry of `lines` is one column, the last one as short as the rest of the
                // text: 40 characters give 16, 16 and 8. The upright image and the truth use these
                // same pieces as lines.
                for (qsizetype start = 0; start < text.size(); start += 16)
                    lines << text.mid(start, 16);
                as_held = vertical_columns(lines, QStringLiteral("Noto Serif CJK JP"), 48);
            } else {
                // Starting three sentences further on each page gives the four pages different
                // openings: English entries 0, 3, 6 and 9, Korean ones 0, 3, 1 and 4.
                lines = page_lines(kind.script == Script::korean ? korean_sentences : english_sentences, metrics, 1400,
                                   kind.line_count, 3 * i, true);
            }
            const QImage upright = text_image(lines, font_family, kind.pixel_size);
            // An empty std::function throws when called, so the test is needed for the vertical
            // kind, whose `as_held` is already drawn.
            if (kind.hold)
                as_held = kind.hold(lines, upright, i);
            const QString name = image_name(i, false);
            save_image(as_held, result.held.folder + QLatin1Char('/') + name);
            save_image(upright, result.upright.folder + QLatin1Char('/') + name);
            result.truths[name] = lines.join(QLatin1Char('\n'));
        }
        held.push_back(std::move(result));
    }
    return held;
}

// Encodes one picture in several ways, so that the files differ by their coding and not by what
// they show. Returns each description with the path of its file.
std::vector<std::pair<QString, QString>> draw_heif_photos(const QString& where)
{
    make_folder(where);
    // Light falling off across a sheet, a little sensor noise, and the notice's text.
    QImage photo(4032, 3024, QImage::Format_RGB32);
    QRandomGenerator noise(23);
    for (int y = 0; y < photo.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            // Falls from 235 at the left edge to 196 at the right, less 0 to 7 of noise. The
            // lowest value is 189, so taking off 4 and 10 for green and blue, which warms the
            // paper, stays within a byte.
            const int light = 235 - 40 * x / photo.width() - int(noise.bounded(8));
            line[x] = qRgb(light, light - 4, light - 10);
        }
    }
    QPainter painter(&photo);
    QFont font(english_font);
    font.setPixelSize(64);
    painter.setFont(font);
    painter.setPen(QColor(40, 40, 50));
    for (int line = 0; line < 12; ++line)
        painter.drawText(300, 400 + 160 * line, english_sentences[std::size_t(line) % english_sentences.size()]);
    painter.end();

    const std::vector<std::pair<QString, QByteArray>> files = {
        {QStringLiteral("HEIC in tiles of 512"), heif_tiled(photo, 512)},
        {QStringLiteral("HEIC in one picture"), heif_encoded(photo)},
        {QStringLiteral("HEIC at 10 bits"), heif_encoded(photo, {.bits = 10})},
        {QStringLiteral("AVIF"), heif_encoded(photo, {.codec = HeifCodec::av1})},
    };
    std::vector<std::pair<QString, QString>> paths;
    for (const auto& [what, bytes] : files) {
        // The number is the count of files written so far, giving photo-0.heic to photo-3.avif.
        // The suffix is chosen from the start of the description, so a new AVIF entry has to begin
        // with "AVIF".
        const QString path = where + QStringLiteral("/photo-%1.%2")
                                         .arg(paths.size())
                                         .arg(what.startsWith(QLatin1String("AVIF")) ? "avif" : "heic");
        write_file(path, bytes);
        paths.emplace_back(what, path);
    }
    return paths;
}

namespace {

// Gives each image a folder of its own, so that its cost can be taken alone. The case keeps the
// name as given; the copy made for the folder has hyphens for spaces, and names must differ for
// the folders to stay apart.
std::vector<CostCase> one_image_a_folder(const QString& where, const std::vector<std::pair<QString, QImage>>& images)
{
    std::vector<CostCase> cases;
    for (const auto& [name, image] : images) {
        const QString folder = where + QLatin1Char('/') + QString(name).replace(QLatin1Char(' '), QLatin1Char('-'));
        make_folder(folder);
        save_image(image, folder + QStringLiteral("/page.png"));
        cases.push_back({name, {folder, english_label, QStringLiteral("eng")}});
    }
    return cases;
}

}  // namespace

// Nearly all cases are built from one paragraph, so a difference in cost comes from what was put
// around it and not from other text. The nested calls work from the inside out: photo, then
// border, then the reduction to two levels, which therefore covers all three. The bar chart has
// its own words.
std::vector<CostCase> draw_legible_pages(const QString& where)
{
    QFont font(english_font);
    font.setPixelSize(40);
    const QImage paragraph = text_image(page_lines(english_sentences, QFontMetrics(font), 1400, 8, 0, true), english_font, 40);
    return one_image_a_folder(
        where, {
                   {QStringLiteral("paragraph"), paragraph},
                   {QStringLiteral("bilevel scan with a photo and a black border"),
                    bilevel(in_black_border(beside_dark_photo(paragraph)))},
                   {QStringLiteral("phone photo of a page"), phone_photo(paragraph)},
                   {QStringLiteral("dark photo beside text"), beside_dark_photo(paragraph)},
                   {QStringLiteral("black border"), in_black_border(paragraph)},
                   {QStringLiteral("dark banner"), under_banner(paragraph, QStringLiteral("Annual Report"))},
                   {QStringLiteral("bar chart"), bar_chart(QStringLiteral("Sales by region"),
                                                           {QStringLiteral("North"), QStringLiteral("South"),
                                                            QStringLiteral("East"), QStringLiteral("West")})},
               });
}

// Two folders: four large photos, and one TIFF of many small pages. Each picture gets its own
// seed, so the two cloud photos differ and so do the noise pages, with seeds 100 to 199.
std::vector<CostCase> draw_pages_without_text(const QString& where)
{
    // What a camera takes: 6000 x 4000, as JPEG.
    const QString photos = where + QStringLiteral("/photos");
    make_folder(photos);
    constexpr int width = 6000, height = 4000;
    save_image(cloud_photo(width, height, 1), photos + QStringLiteral("/clouds.jpg"));
    save_image(earth_photo(width, height, 2), photos + QStringLiteral("/earth.jpg"));
    save_image(noise_photo(width, height, 3), photos + QStringLiteral("/noise.jpg"));
    save_image(cloud_photo(width, height, 4), photos + QStringLiteral("/clouds-2.jpg"));
    const QString noise = where + QStringLiteral("/noise-tiff");
    make_folder(noise);
    std::vector<QImage> pages;
    for (int page = 0; page < 100; ++page)
        pages.push_back(noise_photo(800, 600, quint32(100 + page)));
    save_multipage_tiff(pages, noise + QStringLiteral("/noise.tif"));
    return {{QStringLiteral("4 camera photos, 24 megapixels"), {photos, english_label, QStringLiteral("eng")}},
            {QStringLiteral("TIFF of 100 pages of noise"), {noise, english_label, QStringLiteral("eng")}}};
}

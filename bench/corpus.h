#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <utility>
#include <vector>

// The benchmark's images, drawn afresh on every invocation so that nothing but
// the fonts of the machine is needed.

struct CorpusFolder {
    QString folder;    // holds the images and nothing else
    QString label;     // the language box's text for the program
    QString language;  // the engine's language string, as a user gives it to the command-line tool
};

struct Corpus {
    QString name;
    std::vector<CorpusFolder> folders;  // one per language: a run takes one language
};

// 30 images of one to three lines, like screenshots and cut-outs: half English,
// half Japanese with English; PNG and TIFF.
Corpus draw_snippets(const QString& where);
// 10 full pages at 300 dpi (A4, 2480 x 3508), grey, lightly speckled like a scan,
// with a letter's worth of 10-point text: half English, half Japanese with
// English; PNG and TIFF.
Corpus draw_pages(const QString& where);
// `count` snippets for the memory measurement, English and Japanese alternating,
// all read with Japanese and English.
CorpusFolder draw_many_snippets(const QString& folder, int count);
// A PNG of one English line, a few kB, in `folder` as page.png, and the same
// followed by `padding` bytes of zeros (a hole in the file, which takes no room
// on the disk) in `padded_folder`.
std::pair<CorpusFolder, CorpusFolder> draw_padded_png(const QString& folder, const QString& padded_folder,
                                                      qint64 padding);
// One TIFF of `pages` tiny pages ("Page 0001" ... in English), like a fax batch or
// a scanner's multi-page file of slips, in a folder of its own.
CorpusFolder draw_multipage_tiff(const QString& folder, int pages);

// Pages as a person holds them, one folder per kind: turned, skewed, in
// uneven light, turned and in uneven light, Japanese in vertical columns, on a
// desk at 12 to 45 degrees, a curled book page, 8- and 9-pixel screen text, a
// line cut to its ink, grainy, and Korean lines; each with a folder of the
// same pages upright, straight, evenly lit, flat, at 24 pixels, with a margin,
// without grain, and in horizontal lines, under the same names.
struct HeldKind {
    QString name;
    CorpusFolder held;
    CorpusFolder upright;
    std::map<QString, QString> truths;  // by file name: the text drawn
};
std::vector<HeldKind> draw_held_pages(const QString& where);

// Photos of a notice in the formats phones and browsers save them, each in a
// folder of its own: 4032 x 3024 as HEIC in tiles of 512 (as phones store
// it), as HEIC in one picture, as HEIC at 10 bits and as AVIF: what each is, and its file.
std::vector<std::pair<QString, QString>> draw_heif_photos(const QString& where);
// What the second look costs where it cannot help, each in a folder of its
// own so that each shows by itself: upright legible pages of 40-pixel English
// beside dark areas that are no uneven light (a bilevel scan with a screened
// photo and a black border, a phone photo of the page on a desk, a dark photo
// beside it, a black border, a dark banner) and a bar chart; and pages
// without text: 24-megapixel camera photos (JPEG) and one TIFF of 100 pages
// of grey noise.
struct CostCase {
    QString name;
    CorpusFolder folder;
};
std::vector<CostCase> draw_legible_pages(const QString& where);
std::vector<CostCase> draw_pages_without_text(const QString& where);

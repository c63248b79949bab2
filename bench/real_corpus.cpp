/*
 * Turns a folder of images into one-image folders with their language and, where there is one,
 * their exact text. The optional table is read first into a map by file name, which then supplies
 * label, kind and text file as the folder's files are gone through in name order. Problems with
 * the table, the copying or the reading of a text end the whole call with an exception.
 */
#include "real_corpus.h"

#include "languages/language_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <leptonica/allheaders.h>

#include <map>
#include <stdexcept>

namespace {

const QString english_label = QStringLiteral("01_英語 / English");
const QString table_name = QStringLiteral("corpus.tsv");
const QString truth_suffix = QStringLiteral(".gt.txt");

struct TableRow {
    QString label, kind, truth_file;
};

QString text_of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    return QString::fromUtf8(file.readAll());
}

// The rows of the folder's table by file name; none where it has no table.
std::map<QString, TableRow> table_of(const QString& source)
{
    std::map<QString, TableRow> rows;
    const QString path = QDir(source).filePath(table_name);
    if (!QFileInfo::exists(path))
        return rows;
    const QStringList lines = text_of(path).split(QLatin1Char('\n'));
    for (qsizetype number = 0; number < lines.size(); ++number) {
        const QString line = QString(lines[number]).remove(QLatin1Char('\r'));
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList cells = line.split(QLatin1Char('\t'));
        // A row may stop early: "a.png", tab, tab, "photo" has three cells, so the label falls
        // back to English, the kind is "photo" and the missing fourth cell reads as empty.
        const auto cell = [&](qsizetype column) { return column < cells.size() ? cells[column].trimmed() : QString(); };
        const QString label = cell(1).isEmpty() ? english_label : cell(1);
        if (!lang_list2.contains(label))
            throw std::runtime_error(path.toStdString() + ", line " + std::to_string(number + 1) + ": \""
                                     + label.toStdString() + "\" is no row of the language box");
        // A later row for the same file name replaces the earlier one.
        rows[cell(0)] = {label, cell(2), cell(3)};
    }
    return rows;
}

// What the engine's command-line tool can read: a file whose first bytes
// Leptonica knows as an image. It needs 12 of them, and complains of a file
// shorter.
bool is_image(const QString& path)
{
    if (QFileInfo(path).size() < 12)
        return false;
    l_int32 format = IFF_UNKNOWN;
    return findFileFormat(QFile::encodeName(path).constData(), &format) == 0 && format != IFF_UNKNOWN;
}

}  // namespace

std::vector<RealPage> real_pages(const QString& source, const QString& where)
{
    const QDir folder(source);
    if (!folder.exists())
        throw std::runtime_error("no folder " + source.toStdString());
    const std::map<QString, TableRow> table = table_of(source);
    std::vector<RealPage> pages;
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
        const QString path = folder.filePath(name);
        // The table and the default text files lie among the images, so they are passed over by
        // name before any content is looked at.
        if (name == table_name || name.endsWith(truth_suffix) || !is_image(path))
            continue;
        const auto row = table.find(name);
        const TableRow about = row == table.end() ? TableRow{english_label, {}, {}} : row->second;
        const QString truth_file = folder.filePath(about.truth_file.isEmpty() ? name + truth_suffix : about.truth_file);
        // One folder each, so that every page's cost and text show by themselves.
        const QString own = QStringLiteral("%1/%2").arg(where).arg(pages.size(), 3, 10, QLatin1Char('0'));
        // QFile::copy does not overwrite, so a copy left in `where` by an earlier call makes this
        // throw.
        if (!QDir().mkpath(own) || !QFile::copy(path, own + QLatin1Char('/') + name))
            throw std::runtime_error("cannot copy " + path.toStdString() + " into " + own.toStdString());
        RealPage page{name, about.kind, {own, about.label, lang_list2.value(about.label)}, std::nullopt};
        // A text file named in the table must be readable, or text_of throws; the default
        // NAME.gt.txt may be absent, which leaves the truth unset.
        if (!about.truth_file.isEmpty() || QFileInfo::exists(truth_file))
            page.truth = text_of(truth_file);
        pages.push_back(std::move(page));
    }
    // Catches a misspelt name in the table, which would otherwise go unnoticed because the loop
    // above starts from the files.
    for (const auto& [name, row] : table)
        if (!folder.exists(name))
            throw std::runtime_error(folder.filePath(table_name).toStdString() + " names " + name.toStdString()
                                     + ", which is not in the folder");
    if (pages.empty())
        throw std::runtime_error("no image in " + source.toStdString());
    return pages;
}

#pragma once

#include "corpus.h"

#include <QString>

#include <optional>
#include <vector>

// Real scans and photos that nobody here drew, read from a folder as a user
// keeps them: every image file in it (a file Leptonica knows as an image, so
// that the engine's command-line tool can read it too). A table `corpus.tsv`
// beside them may give, one row an image, tab-separated: the file's name, the
// row of the language box to read it with, what kind of image it is, and a
// file with its exact text; lines beginning with '#' are comments. Without a
// row an image is read with English; without a file named in its row, its
// text is NAME.gt.txt where there is one.
struct RealPage {
    QString name;                 // the file's name in its folder
    QString kind;                 // as the table gives it, or ""
    CorpusFolder folder;          // a folder of its own that holds a copy of the image and nothing else
    std::optional<QString> truth;  // the exact text, where there is one
};

// The images of `source`, each copied into a folder of its own under `where`,
// in the order of their names.
std::vector<RealPage> real_pages(const QString& source, const QString& where);

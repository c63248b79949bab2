#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The fixed catalogue of recognition languages. Each label pairs the language's
// Japanese and English names; its OCR language string is what the engine is given.

// The labels in the order the language box offers them.
extern const QStringList lang_list1;

// Label -> OCR language string ("jpn+eng"). Lookup is exact, code point for code
// point: a label with a stray blank or a full-width variant of a character is not found.
extern const QHash<QString, QString> lang_list2;

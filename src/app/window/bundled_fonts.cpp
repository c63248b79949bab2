#include "app/window/bundled_fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QtGlobal>

void load_bundled_fonts()
{
    // The copies keep Debian's family and style names, so each takes the place
    // of Debian's file as the last font registered under them. Qt lists the
    // system's fonts only when first asked, and then lists a font added earlier
    // among them again, in fontconfig's hash order: Debian's file came after
    // the copy there for some file names and not for others. Asked first, Qt
    // lists them now, and the copies come last.
    // (Qt's table of writing systems asks fontconfig for Thaana as "div", where
    // fontconfig says "dv", so QFontDatabase::families(Thaana) stays empty even
    // with the copies; the fallback asks for "dv" and finds them first.)
    QFontDatabase::families();
    const QDir folder(QStringLiteral(":/fonts"));
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
        if (QFontDatabase::addApplicationFont(folder.filePath(name)) < 0)
            qWarning("Cannot load the built-in font %s: text in its script may show as empty boxes",
                     qPrintable(name));
    }
}

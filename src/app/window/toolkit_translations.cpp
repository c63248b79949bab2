#include "app/window/toolkit_translations.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>

std::unique_ptr<QTranslator> install_toolkit_translations()
{
    // Qt's Arabic, Persian and Hebrew translations turn every window right to
    // left as they are installed; this window's texts are Japanese and English
    // and its layout is drawn for them. A direction set by hand stays.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    auto translator = std::make_unique<QTranslator>();
    // The widgets are all qtbase's: its catalogue is enough ("qt_" adds the
    // other modules' to it).
    if (!translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator;
}

#include "app/application.h"
#include "app/engine/recognition_process.h"
#include "app/system/child_process.h"
#include "app/system/standard_streams.h"
#include "app/window/bundled_fonts.h"
#include "app/window/toolkit_messages.h"
#include "app/window/toolkit_translations.h"

#include <QApplication>
#include <QWidget>

#ifndef FOLDER_OCR_APP_ID
#error "FOLDER_OCR_APP_ID must name the desktop entry"
#endif

int main(int, char* argv[])
{
    // A run's recognition process is this binary too, started afresh.
    if (const std::optional<int> status = recognition_process_main())
        return *status;
    protect_standard_streams();
    keep_child_ends_waitable();
    quieten_toolkit_chatter();
    // The program takes no arguments: not even the toolkit's own options are read.
    int toolkit_argc = 1;
    QApplication toolkit(toolkit_argc, argv);
    // A Wayland compositor matches the window to its desktop entry, and so to its
    // icon, by this name; on X11 the entry's StartupWMClass matches WM_CLASS.
    QGuiApplication::setDesktopFileName(QStringLiteral(FOLDER_OCR_APP_ID));
    const std::unique_ptr<QTranslator> toolkit_texts = install_toolkit_translations();
    load_bundled_fonts();
    QWidget root;
    Application app(&root);
    root.show();
    return QApplication::exec();
}

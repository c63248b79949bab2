#include "app/application.h"
#include "app/system/standard_streams.h"
#include "app/window/bundled_fonts.h"
#include "app/window/toolkit_messages.h"
#include "app/window/toolkit_translations.h"

#include <QApplication>
#include <QWidget>

int main(int, char* argv[])
{
    protect_standard_streams();
    quieten_toolkit_chatter();
    // The program takes no arguments: not even the toolkit's own options are read.
    int toolkit_argc = 1;
    QApplication toolkit(toolkit_argc, argv);
    const std::unique_ptr<QTranslator> toolkit_texts = install_toolkit_translations();
    load_bundled_fonts();
    QWidget root;
    Application app(&root);
    root.show();
    return QApplication::exec();
}

#pragma once

#include <QTranslator>

#include <memory>

// Qt's own texts, such as the items of the edit menus that the path field and
// the result area open on a right click, in the session's language, from the
// translations that Qt installs (Debian's qt6-translations-l10n); they hold for
// as long as the returned translator lives. Null when Qt has none for the
// language, or none is installed: Qt's texts then stay English. The window keeps
// its left-to-right layout whatever the language. Called once the toolkit has
// started, before the window is made.
std::unique_ptr<QTranslator> install_toolkit_translations();

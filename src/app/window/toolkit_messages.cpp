#include "app/window/toolkit_messages.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstring>

namespace {

// Qt 6.4's warnings about the runtime folder, word for word as it fills in its
// format strings (qstandardpaths_unix.cpp), all written with plain qWarning in
// the default category. Where it cannot make or inspect the folder at all, it
// says so as a critical instead, which is written.
bool is_runtime_folder_warning(const QString& message)
{
    const QRegularExpression warnings(
        QRegularExpression::anchoredPattern(
            QStringLiteral("QStandardPaths: (XDG_RUNTIME_DIR not set, defaulting to '.*'"
                           "|runtime directory '.*' is not a directory, but .*"
                           "|runtime directory '.*' is not owned by UID \\d+, but .*"
                           "|wrong permissions on runtime directory .*, 0[0-7]+ instead of 0[0-7]+)")),
        QRegularExpression::DotMatchesEverythingOption);
    return warnings.match(message).hasMatch();
}

bool is_chatter(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtWarningMsg)
        return false;
    const char* category = context.category ? context.category : "default";
    // The compose plugin's other warning, of a compose state it could not make
    // from a table it has, is no set-up's doing.
    if (std::strcmp(category, "qt.xkb.compose") == 0)
        return message == QLatin1String("failed to create compose table");
    return std::strcmp(category, "default") == 0 && is_runtime_folder_warning(message);
}

void filter(QtMsgType type, const QMessageLogContext& context, const QString& message) noexcept
{
    try {
        if (is_chatter(type, context, message))
            return;
        // As Qt's own handler writes to a terminal; a fatal message aborts after it.
        const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
        std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
        std::fflush(stderr);
    } catch (...) {
        // Out of memory while writing a message: nothing sensible is left to do.
    }
}

}  // namespace

void quieten_toolkit_chatter()
{
    qInstallMessageHandler(filter);
}

#include "app/window/toolkit_messages.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstring>

namespace {

bool is_chatter(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtWarningMsg)
        return false;
    const char* category = context.category ? context.category : "default";
    if (std::strcmp(category, "qt.xkb.compose") == 0)
        return true;
    return std::strcmp(category, "default") == 0 && message.startsWith(QLatin1String("QStandardPaths: "));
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

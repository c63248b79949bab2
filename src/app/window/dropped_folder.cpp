#include "app/window/dropped_folder.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

std::optional<QString> dropped_folder(const QMimeData* drop)
{
    if (!drop || !drop->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = drop->urls();
    if (urls.size() != 1 || !urls.constFirst().isLocalFile())
        return std::nullopt;
    const QFileInfo entry(urls.constFirst().toLocalFile());
    if (entry.isDir())
        return entry.absoluteFilePath();
    if (entry.exists())
        return entry.absolutePath();
    return std::nullopt;
}

#pragma once

#include <QString>

#include <optional>

class QMimeData;

// The folder that a drop names, as the path field takes it: one local folder,
// or the folder of one local file, such as a file manager drags them
// (text/uri-list). Nothing for any other drop, which the field takes as text
// in the toolkit's own way.
std::optional<QString> dropped_folder(const QMimeData* drop);

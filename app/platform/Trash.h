#pragma once

#include <QString>

namespace vizeru {

// Moves a file or folder to the freedesktop Trash; true when it is there now. A relative
// path is taken relative to the current folder.
bool moveToTrash(const QString& path);

} // namespace vizeru

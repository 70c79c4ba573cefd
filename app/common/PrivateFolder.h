#pragma once

#include <QString>

namespace vizeru {

// Creates the folder with mode 0700 when it is missing. True only when it then is a real
// folder (not a link), owned by this user and closed to everyone else: a name in a shared
// place (the temporary folder) could have been taken first by someone else. Logs a refusal.
bool ensurePrivateFolder(const QString& path);

} // namespace vizeru

#pragma once

#include <QString>

namespace vizeru {

// $XDG_DATA_HOME (absolute only) or $HOME/.local/share; empty when HOME is unset or empty.
QString userDataHome();

// Folder of settings.json and of the analysis cache: <data home>/VantrelVizeruCache. Without
// HOME the account's home from the password database stands in; without any home, a private
// <temp>/VantrelVizeru-<uid> folder (created 0700; empty result when it exists but is not this
// user's alone). Not created here otherwise.
QString applicationCacheRootPath();

// <parent>/VantrelVizeru-<uid>, created 0700 when missing; empty (and a log line) when it
// exists but is not a folder of this user closed to everyone else.
QString privateFolderIn(const QString& parent);

// Installed model packages live beside the cache root, never inside it.
QString modelsBasePath();

} // namespace vizeru

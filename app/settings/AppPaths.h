#pragma once

#include <QString>

namespace vizeru {

// $XDG_DATA_HOME (absolute only) or $HOME/.local/share; empty when HOME is unset or empty.
QString userDataHome();

// Folder of settings.json and of the analysis cache: <data home>/VantrelVizeruCache, or
// <temp>/VantrelVizeruCache when there is no home folder. Not created here.
QString applicationCacheRootPath();

// Installed model packages live beside the cache root, never inside it.
QString modelsBasePath();

} // namespace vizeru

#pragma once

#include <QString>

namespace vizeru {

// Normalises a path by its own form: Windows rules for "C:\…", "C:/…" or "\\…", POSIX rules
// otherwise. A relative path stays relative ("." is the current folder, never resolved).
QString normalizePath(const QString& path);

// normalizePath of the path made absolute against the current folder (POSIX form only;
// Windows-form paths are only normalised). Everything that keys a cache entry or names a file
// in results uses this form, so the same text never means two files.
QString absoluteNormalizedPath(const QString& path);

// normalizePath with "/" separators, lower-cased for Windows-form paths.
QString pathCompareKey(const QString& path);

// The file is the root itself or lies below it.
bool isUnderRoot(const QString& file, const QString& root);

// Text after the last separator.
QString pathBaseName(const QString& path);
// From the last "." of the name, dot included; empty when there is no dot or the only dot
// starts the name.
QString pathExtension(const QString& name);

} // namespace vizeru

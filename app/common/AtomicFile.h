#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace vizeru {

// Writes the whole content through a temporary file in the same folder, flushed to disk and
// renamed over the target, so a crash mid-write never leaves a truncated file. Returns the
// error text on failure (nothing is changed then).
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& content);

} // namespace vizeru

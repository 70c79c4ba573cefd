#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace vizeru {

enum class Durability
{
    // Flushed to the disk before the rename: survives a power cut (settings, reports).
    synced,
    // Only the rename makes it visible: a crash never shows a partial file, but a power cut
    // may lose the newest content. For cache entries, where a loss is just a miss.
    renamedOnly,
};

// Writes the whole content to a temporary file in the same folder and renames it over the
// target, so no reader ever sees a truncated file. A symbolic link is written through: its
// target is replaced and the link stays. An existing file keeps its permissions; a target
// that exists but is not a regular file is refused. Returns the error text on failure, with
// the target unchanged and no temporary file left behind.
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& content,
                                           Durability durability = Durability::synced);

} // namespace vizeru

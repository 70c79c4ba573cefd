#pragma once

#include <QString>
#include <atomic>
#include <optional>

namespace vizeru {

// Why a zip may not be unpacked, or nothing when every entry stays inside the folder it is
// unpacked into: no absolute names, no ".." segment, no link whose target leaves the folder.
// Throws VizeruError when the archive cannot be read at all.
std::optional<QString> archiveEscapeProblem(const QString& zipPath);

// The error text of /usr/bin/unzip, or nothing on success. A set cancel flag ends it.
std::optional<QString> unzipNative(const QString& zipPath, const QString& folder, const QString& unzipProgram,
                                   const std::atomic_bool* cancel = nullptr);
// The error text of the libarchive extraction, or nothing on success. Refuses absolute
// names, ".." and writing through links by itself as well.
std::optional<QString> unzipWithLibarchive(const QString& zipPath, const QString& folder);

// The escape check, then the native extraction, then the fallback; throws VizeruError, also
// when the cancel flag is set.
void unpackPackage(const QString& zipPath, const QString& folder,
                   const QString& unzipProgram = QStringLiteral("/usr/bin/unzip"),
                   const std::atomic_bool* cancel = nullptr);

} // namespace vizeru

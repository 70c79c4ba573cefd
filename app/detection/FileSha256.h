#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <optional>

namespace vizeru {

class AnalysisCache;

// Version tag of the SHA-256 cache family; part of every entry's key.
inline constexpr const char* kSha256Tag = "sha256-v1";

// Streams the file through SHA-256 in large reads (memory does not grow with the file) and
// gives 64 lower-case hex digits; nothing when the file is missing or cannot be read, or
// when abandon is raised half-way.
std::optional<QString> computeFileSha256(const QString& path, const std::atomic_bool* abandon = nullptr);

// SHA-256 of the first and the last 64 KiB (the whole file when it is smaller than 128 KiB),
// raw bytes: equal whole contents always give equal edge digests, so files whose edge digest
// is unique among their size cannot be duplicates. Nothing when the file cannot be read.
std::optional<QByteArray> computeEdgeDigest(const QString& path, qint64 size);
inline constexpr qint64 kEdgeBytes = 64 * 1024;

// The cached digest, when the entry exists and matches path, size, time and tag exactly.
std::optional<QString> readHashEntry(AnalysisCache& cache, const QString& path, qint64 size,
                                     qint64 modifiedMs);
// Stores the entry (gzip, whole file, atomically). Throws VizeruError when it cannot.
void writeHashEntry(AnalysisCache& cache, const QString& path, qint64 size, qint64 modifiedMs,
                    const QString& digest);

// Cache lookup, else computation and cache store (whose failure throws).
std::optional<QString> fileSha256(AnalysisCache& cache, const QString& path, qint64 size, qint64 modifiedMs,
                                  const std::atomic_bool* abandon = nullptr);

} // namespace vizeru

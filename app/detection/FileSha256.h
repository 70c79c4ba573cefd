#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <optional>

namespace vizeru {

class AnalysisCache;

// Version tag of the SHA-256 cache family; part of every entry's key.
inline constexpr const char* kSha256Tag = "sha256-v1";

// Size and modification time (whole milliseconds) a file had when it was listed.
struct FileStamp
{
    qint64 size = 0;
    qint64 modifiedMs = 0;
};

// Streams the file through SHA-256 in large reads (memory does not grow with the file) and
// gives 64 lower-case hex digits; nothing when the file is missing or cannot be read, or
// when abandon is raised half-way. With a stamp, also nothing when the file does not match
// it before reading or has changed (size or time) by the end: a digest of other content than
// the stamp describes must never be used or stored under it.
std::optional<QString> computeFileSha256(const QString& path, const std::atomic_bool* abandon = nullptr,
                                         std::optional<FileStamp> stamp = std::nullopt);

// SHA-256 of the first and the last 64 KiB (the whole file when it is smaller than 128 KiB),
// raw bytes: equal whole contents always give equal edge digests, so files whose edge digest
// is unique among their size cannot be duplicates. Nothing when the file cannot be read, or
// (with a stamp) when it does not match it or changes meanwhile.
std::optional<QByteArray> computeEdgeDigest(const QString& path, qint64 size,
                                            std::optional<FileStamp> stamp = std::nullopt);
inline constexpr qint64 kEdgeBytes = 64 * 1024;

// What the cache knows of one file: its whole digest, its edge digest, or both. An entry
// holding only the edge digest records that the pre-check was done, so a later run over the
// unchanged file reads nothing of it.
struct HashRecord
{
    std::optional<QString> digest;  // 64 lower-case hex digits
    std::optional<QByteArray> edge; // 32 raw bytes
};

// The cached record, when the entry exists, matches path, size, time and tag exactly, and
// every digest it holds is well formed (64 hex digits); anything else is no record.
std::optional<HashRecord> readHashRecord(AnalysisCache& cache, const QString& path, qint64 size,
                                         qint64 modifiedMs);
// Stores the record (gzip, whole file, atomically). Throws VizeruError when it cannot.
void writeHashRecord(AnalysisCache& cache, const QString& path, qint64 size, qint64 modifiedMs,
                     const HashRecord& record);

// The cached whole digest, as readHashRecord.
std::optional<QString> readHashEntry(AnalysisCache& cache, const QString& path, qint64 size,
                                     qint64 modifiedMs);
// Stores a record with the whole digest only. Throws VizeruError when it cannot.
void writeHashEntry(AnalysisCache& cache, const QString& path, qint64 size, qint64 modifiedMs,
                    const QString& digest);

// Cache lookup, else computation and cache store (whose failure is logged: the cache only
// saves work).
std::optional<QString> fileSha256(AnalysisCache& cache, const QString& path, qint64 size, qint64 modifiedMs,
                                  const std::atomic_bool* abandon = nullptr);

} // namespace vizeru

#pragma once

#include "perception/TmkMetadata.h"

#include <atomic>
#include <chrono>
#include <optional>

namespace vizeru {

class AnalysisCache;
class VisualTools;

enum class TmkPdqfHashStatus
{
    ok,
    failed
};

// One video's hash: where the hash file is (or would be) and, when it exists, its metadata.
struct TmkPdqfHashResult
{
    QString videoPath;
    QString tmkPath;
    std::optional<TmkMetadata> metadata;
    TmkPdqfHashStatus status = TmkPdqfHashStatus::failed;
    QString error; // why, when failed
};

// Hashing time grows with the length of the video: timeLimit is a floor, raised to
// kHashSecondsPerVideoSecond per second of video. Measured on this 2-core machine: two hashers
// at once take about 13 s per minute of ordinary 1080p H.264 (0.22 s per second); a 60 s 1080p
// clip at 72 Mbit/s (noise, the worst case for the decoder) cost 63 s of CPU (1.05 s per second),
// and 216 s of wall time at a load average of 12. Two seconds per second leaves that worst case
// room on an idle machine and ordinary video nine times its need, while a hasher that hangs
// still ends: a 2-hour film gets 4 hours.
inline constexpr double kHashSecondsPerVideoSecond = 2.0;
std::chrono::milliseconds hashTimeLimit(std::chrono::milliseconds floor, std::optional<qint64> durationMs);

// Whether a hash file has the size and header video-hash writes (checked before reuse; a
// file cut short by a full disk or a crash would fail every later query).
bool isWholeTmkFile(const QString& tmkPath);

// Where the per-second frame hashes of a hash file are: beside it, with ".seq" for ".tmk".
QString sequencePathFor(const QString& tmkPath);

// Whether a frame-sequence file reads back whole (header, version, counts and size). A hash
// without one, made by an older version or damaged, is made again before reuse.
bool isWholeSequenceFile(const QString& sequencePath);

// Deletes the hash file, its frame sequence and its metadata, so that the next run makes them
// again.
void forgetTmkHash(const TmkPdqfHashResult& hash);

QString tmkHashFolder(AnalysisCache& cache);
QString tmkScratchFolder(AnalysisCache& cache);

// The video's hash from the cache when its metadata still matches size and modification
// time and both the hash file and its frame sequence are whole, else made by video-hash (both
// files, the sequence first); a damaged or missing one is replaced. The hasher is killed after
// hashTimeLimit(timeLimit, duration), or when cancel is set. Throws when a tool is missing or the result
// cannot be stored; a hasher failure is a failed result, never a leftover file.
TmkPdqfHashResult hashVideo(VisualTools& tools, AnalysisCache& cache, const QString& path, qint64 size,
                            qint64 mtimeMs, std::chrono::milliseconds timeLimit,
                            const std::atomic_bool* cancel = nullptr);

} // namespace vizeru

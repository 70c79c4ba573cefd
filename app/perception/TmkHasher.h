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
};

QString tmkHashFolder(AnalysisCache& cache);
QString tmkScratchFolder(AnalysisCache& cache);

// The video's hash from the cache when its metadata still matches size and modification
// time, else made by video-hash (killed after timeLimit, or when cancel is set). Throws when a
// tool is missing or the result cannot be stored; a hasher failure is a failed result, never
// a leftover file.
TmkPdqfHashResult hashVideo(VisualTools& tools, AnalysisCache& cache, const QString& path, qint64 size,
                            qint64 mtimeMs, std::chrono::milliseconds timeLimit,
                            const std::atomic_bool* cancel = nullptr);

} // namespace vizeru

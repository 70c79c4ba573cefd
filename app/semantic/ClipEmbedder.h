#pragma once

#include "semantic/ClipEmbedding.h"

#include <QHash>
#include <atomic>
#include <future>
#include <mutex>

namespace vizeru {

class ToolLocator;

// Embeds videos by running the installed package's script under the bundled Node runtime,
// with the per-file cache in front. Thread-safe: the grouping engine calls it for several
// files at once.
class ClipEmbedder
{
public:
    ClipEmbedder(AnalysisCache& cache, ToolLocator& tools);

    // The cached entry point: a usable cached result, else one script run (stored when usable;
    // an unusable record is deleted first). Throws only for what stops the whole run: the
    // decoder missing, the package preparation failing.
    ClipEmbeddingResult embedVideo(const QString& path, qint64 size, qint64 mtimeMs,
                                   const InstalledModelPackage& package, const ClipEmbeddingParams& params,
                                   int timeLimitSec, const std::atomic_bool* cancel = nullptr);
    // One script run, no cache.
    ClipEmbeddingResult runEmbeddingHelper(const QString& path, int frameCount,
                                           const InstalledModelPackage& package, int timeLimitSec,
                                           const std::atomic_bool* cancel = nullptr);
    // The package preparation, at most once per folder per process; callers for a folder whose
    // preparation is running wait for it. Only the caller that ran it sees its failure.
    void preparePackageOnce(const QString& installDirectory);

    ClipEmbeddingCache& cache() { return m_cache; }
    ToolLocator& tools() { return m_tools; }

private:
    ClipEmbeddingCache m_cache;
    ToolLocator& m_tools;
    std::mutex m_mutex;
    QHash<QString, std::shared_future<void>> m_prepared;
};

} // namespace vizeru

#pragma once

#include "cache/AnalysisCache.h"
#include "detection/EngineRun.h"
#include "scan/VideoFile.h"

#include <optional>

namespace vizeru {

// One detection method as the orchestrator sees it. The composition root registers one per
// DuplicateMode; runs of several pages may use the same engine at the same time.
class DetectionEngine
{
public:
    virtual ~DetectionEngine() = default;

    // GUI thread, inside the progress initialisation update. Default: totalCount = files.
    virtual void initialiseProgress(DetectionState& state, const VideoFileList& videos,
                                    const AppSettings& settings) const;

    // The cache family whose byte total the page shows after a run, if any.
    virtual std::optional<CacheFamily> cacheFamily() const { return std::nullopt; }

    // Background thread, straight-line code. Changes the page only through the run's
    // updates, consults the stop flag before each unit of work and before publishing, and
    // signals failure by throwing.
    virtual void run(const EngineRun& run, const VideoFileList& videos) const = 0;
};

} // namespace vizeru

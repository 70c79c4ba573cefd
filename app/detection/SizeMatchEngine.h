#pragma once

#include "detection/DetectionEngine.h"

namespace vizeru {

// Positions of the videos grouped by exact size: sizes in order of first appearance, each
// size's positions in input order.
QList<QList<qsizetype>> sizeBuckets(const VideoFileList& videos);

// Groups of equal size, largest first, published with processedCount = all files and no file
// marked (equal size is no proof of a copy). Reads no content and never waits, so the stop
// flag is not consulted.
void runSizeMatch(const EngineRun& run, const VideoFileList& videos);

class SizeMatchEngine final : public DetectionEngine
{
public:
    void run(const EngineRun& run, const VideoFileList& videos) const override { runSizeMatch(run, videos); }
};

} // namespace vizeru

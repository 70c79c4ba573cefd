#pragma once

#include "detection/DetectionEngine.h"

namespace vizeru {

// Groups of byte-identical files. Only files sharing their size with another file are
// candidates; each candidate's digest comes from the cache or is computed (at most
// max(2, P ÷ 2) at a time) and cached. Among equal-size files whose digests are not cached,
// a file whose first and last 64 KiB match no other file of that size is never read whole:
// it cannot have a duplicate, so the groups are the same, and it is counted as processed
// as soon as that is known; that outcome is cached too (an edge-only record), so a run over
// an unchanged library reads nothing. Files that cannot be read, or that change while they
// are read, are counted as unexamined. A cache that cannot be written is logged and shown
// once as a notice; the run goes on. After a stop nothing is published.
void runHashMatch(const EngineRun& run, const VideoFileList& videos);

class HashMatchEngine final : public DetectionEngine
{
public:
    void run(const EngineRun& run, const VideoFileList& videos) const override { runHashMatch(run, videos); }
};

} // namespace vizeru

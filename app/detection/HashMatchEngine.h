#pragma once

#include "detection/DetectionEngine.h"

namespace vizeru {

// Groups of byte-identical files. Only files sharing their size with another file are
// candidates; each candidate's digest comes from the cache or is computed (at most
// max(2, P ÷ 2) at a time) and cached. Among equal-size files whose digests are not cached,
// a file whose first and last 64 KiB match no other file of that size is never read whole:
// it cannot have a duplicate, so the groups are the same, and it is counted as processed
// as soon as that is known. After a stop nothing is published.
void runHashMatch(const EngineRun& run, const VideoFileList& videos);

class HashMatchEngine final : public DetectionEngine
{
public:
    void run(const EngineRun& run, const VideoFileList& videos) const override { runHashMatch(run, videos); }
};

} // namespace vizeru

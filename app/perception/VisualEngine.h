#pragma once

#include "detection/DetectionEngine.h"

#include <memory>

namespace vizeru {

class DetectionOrchestrator;
class VisualTools;

// Visual perception matching: every video hashed (max(2, P ÷ 3) at a time, cached), the
// hashes queried in batches, pairs filtered by duration and score, limited per video and
// grouped. After a stop during hashing nothing is published.
void runVisualPerceptionMatch(VisualTools& tools, const EngineRun& run, const VideoFileList& videos);

class VisualEngine final : public DetectionEngine
{
public:
    explicit VisualEngine(std::shared_ptr<VisualTools> tools);
    std::optional<CacheFamily> cacheFamily() const override { return CacheFamily::tmkPdqf; }
    void run(const EngineRun& run, const VideoFileList& videos) const override;

private:
    std::shared_ptr<VisualTools> m_tools;
};

// The composition root's registration line.
void registerVisualEngine(DetectionOrchestrator& orchestrator, std::shared_ptr<VisualTools> tools);

} // namespace vizeru

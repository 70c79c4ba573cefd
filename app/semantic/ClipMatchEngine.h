#pragma once

#include "detection/DetectionEngine.h"

#include <memory>

namespace vizeru {

class ClipEmbedder;
class ModelStore;
class SemanticModelState;

// The run's counted stage (DetectionState::phases): frames of the videos embedded, of those
// planned.
constexpr int kFramePhase = 0;

// The engine of clipMatch: the selected model's package, embeddings of every file through a
// gate of max(2, P ÷ 3), a duration pre-filter, cosine similarity against the threshold, a cap
// of matches per file, and groups of the kept pairs.
class ClipMatchEngine final : public DetectionEngine
{
public:
    ClipMatchEngine(std::shared_ptr<ClipEmbedder> embedder, std::shared_ptr<ModelStore> store,
                    std::shared_ptr<SemanticModelState> models);

    std::optional<CacheFamily> cacheFamily() const override { return CacheFamily::clipEmbeddings; }
    void run(const EngineRun& run, const VideoFileList& videos) const override;

private:
    std::shared_ptr<ClipEmbedder> m_embedder;
    std::shared_ptr<ModelStore> m_store;
    std::shared_ptr<SemanticModelState> m_models;
};

// The "<label> is not installed…" notice.
QString modelNotInstalledMessage(const QString& label, bool english);
// The notice of a run refused because its model is being installed or deleted.
QString modelBusyMessage(const QString& label, bool english);

} // namespace vizeru

namespace vizeru {

class AnalysisCache;
class DetectionOrchestrator;
class ModelLibrary;
class ToolLocator;

// The semantic method's services, shared by its engine, its panel and the command line.
struct SemanticServices
{
    std::shared_ptr<ClipEmbedder> embedder;
    std::shared_ptr<ModelStore> store;
    std::shared_ptr<SemanticModelState> models;
    // The model packages' manifest, installation and deletion (the window's panel); made by
    // the method's registration, stopped in the root's ordered shutdown.
    std::shared_ptr<ModelLibrary> library;
};
SemanticServices makeSemanticServices(AnalysisCache& cache, ToolLocator& tools);
void registerSemanticEngine(DetectionOrchestrator& orchestrator, const SemanticServices& services);

} // namespace vizeru

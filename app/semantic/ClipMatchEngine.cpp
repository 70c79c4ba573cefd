/*
 * Finds videos that look alike: it resolves the selected model package, embeds the videos on
 * workers behind a gate, pairs files of similar duration, scores those pairs and publishes groups
 * with a default deletion selection. The data narrows on the way, from results by input index to
 * parallel lists of the usable files, to index pairs into those lists, to matches that carry
 * paths. A hold on the model spans the work from embedding to publishing. The factory functions at
 * the end build the shared services and hand the engine the same store and model state that other
 * users of those services hold.
 */
#include "semantic/ClipMatchEngine.h"

#include "common/LocalText.h"
#include "detection/DetectionOrchestrator.h"
#include "detection/FileAnalysis.h"
#include "detection/ProgressCounter.h"
#include "detection/WorkGate.h"
#include "semantic/ClipEmbedder.h"
#include "semantic/ClipScoring.h"
#include "semantic/ModelStore.h"
#include "semantic/SemanticModelState.h"

#include <vector>

namespace vizeru {

namespace {

// The result is a copy, so it stays valid when the list passed in was a temporary.
std::optional<InstalledModelPackage> findPackage(const QList<InstalledModelPackage>& list, const QString& id)
{
    for (const InstalledModelPackage& p : list)
        if (p.id == id)
            return p;
    return std::nullopt;
}

} // namespace

// The label is filled in after translation, so a translated sentence can place %1 wherever its
// grammar needs it.
QString modelNotInstalledMessage(const QString& label, bool english)
{
    return LocalText(english)
        .translate("vizeru::ClipMatchEngine",
                   "%1 is not installed. Download it in Visual Semantic settings first.")
        .arg(label);
}

QString modelBusyMessage(const QString& label, bool english)
{
    return LocalText(english)
        .translate("vizeru::ClipMatchEngine",
                   "%1 is being installed or deleted. Start the run again when that has finished.")
        .arg(label);
}

ClipMatchEngine::ClipMatchEngine(std::shared_ptr<ClipEmbedder> embedder, std::shared_ptr<ModelStore> store,
                                 std::shared_ptr<SemanticModelState> models)
    : m_embedder(std::move(embedder)), m_store(std::move(store)), m_models(std::move(models))
{}

// Ends early with a notice when the model is missing or busy, with nothing published on a stop
// during embedding, and with an empty result when fewer than two files are usable or no durations
// fit.
void ClipMatchEngine::run(const EngineRun& run, const VideoFileList& videos) const
{
    const AppSettings& settings = run.settings();

    // 1–2. The selected model's installed package.
    const QString id = selectedModelId(settings.clip_package_id);
    std::optional<InstalledModelPackage> package = findPackage(m_models->installed(), id);
    if (!package) {
        // The shared state can lag behind the disk, so a miss there is checked against the store
        // before the run is refused.
        const QList<InstalledModelPackage> onDisk = m_store->listInstalledPackages();
        package = findPackage(onDisk, id);
        if (!package) {
            m_models->requestRefresh();
            // entry points into this local list, so the list has to live until the label has been
            // built.
            const QList<ModelPackage> published = m_models->published();
            const ModelPackage* entry = nullptr;
            for (const ModelPackage& p : published)
                if (p.id == id)
                    entry = &p;
            run.showMessage(modelNotInstalledMessage(modelLabel(id, entry, nullptr, settings.isEnglish()),
                                                     settings.isEnglish()));
            return;
        }
        // Sharing the fresh listing lets the next lookup succeed without reading the disk again.
        m_models->setInstalled(onDisk);
    }
    // The package stays as it is while this run uses it.
    const ModelHold hold(*m_models, id, ModelHold::use);
    // ModelLibrary takes the same id with ModelHold::change to install or delete. The hold is a
    // local of run(), so it covers each embedVideo call below and ends with the method.
    if (!hold) {
        run.showMessage(
            modelBusyMessage(modelLabel(id, nullptr, &*package, settings.isEnglish()), settings.isEnglish()));
        return;
    }

    // 3. Embeddings through the gate.
    const ClipEmbeddingParams params = ClipEmbeddingParams::from(settings.clip_frame_count, *package);
    const qint64 fileCount = videos.size();
    // A video's frames count as done when it is (its helper reports once, at its end).
    const qint64 framesPerVideo = params.frameCount;
    // The totals are set before any worker starts. With 10 videos and 8 frames each, the frame
    // phase begins at 0 of 80 and moves on in steps of 8.
    run.update([fileCount, framesPerVideo](DetectionState& s) {
        s.totalCount = fileCount;
        s.processedCount = 0;
        s.phase(kFramePhase) = {0, fileCount * framesPerVideo};
    });
    const int timeLimit = settings.clip_embedding_timeout_sec;
    // Declared outside the block because the results outlive the gate and the counters.
    AnalysedFiles<ClipEmbeddingResult> embedded;
    {
        // With 12 processors the gate gives 4 permits; with 4 processors the lower bound of 2
        // applies.
        WorkGate gate(WorkGate::permitCount(run.processorCount(), 3));
        ProgressCounter processed(run, &DetectionState::processedCount);
        ProgressCounter frames(run, kFramePhase);
        embedded = analyseFiles<ClipEmbeddingResult>(
            run, gate, videos,
            [&](const VideoFile& v) {
                ClipEmbeddingResult r = m_embedder->embedVideo(v.path, v.size, v.modifiedMs(), *package,
                                                               params, timeLimit, &run.abandonFlag());
                FileAnalysis<ClipEmbeddingResult> a;
                // An ok status with an empty vector is not usable either, and becomes a failure
                // whose text may be empty.
                if (r.usable())
                    a.result = std::move(r);
                else
                    a.failure = r.error.value_or(QString());
                return a;
            },
            [&](const FileAnalysis<ClipEmbeddingResult>&) {
                // The outcome is not looked at: a failed video adds its full share of frames, as
                // an embedded one does.
                frames.add(framesPerVideo);
                processed.add();
            });
        frames.flush();
        processed.flush();
    }

    // 4. A stop during embedding publishes nothing; a file that could not be embedded is
    // unexamined, and a run in which none could be has failed.
    if (run.stopRequested())
        return;
    // Recorded before the next call, so the unexamined files are already noted if that call fails
    // the run.
    recordUnexamined(run, embedded.unexamined);
    requireSomeAnalysed(run, embedded.analysed, embedded.unexamined);
    const std::vector<std::optional<ClipEmbeddingResult>>& results = embedded.results;

    // 5. Usable files in input order.
    VideoFileList usable;
    // These lists grow together and share one index, which is the index used in candidates. If
    // videos[1] failed, index 1 here means videos[2].
    QList<QString> paths;
    QList<QList<double>> vectors;
    QList<std::optional<qint64>> durations;
    for (qsizetype i = 0; i < videos.size(); ++i) {
        const auto& r = results[size_t(i)];
        if (!r || !r->usable())
            continue;
        usable.append(videos[i]);
        paths.append(videos[i].path);
        vectors.append(r->vector);
        durations.append(r->durationMs);
    }
    // Publishes empty lists instead of leaving the groups unset, and sets the progress to its end.
    const auto publishEmpty = [&] {
        run.update([](DetectionState& s) {
            s.groups = std::make_shared<DuplicateGroupList>();
            s.deletionSelection = std::make_shared<PathSet>();
            s.processedCount = s.totalCount;
        });
    };
    if (usable.size() < 2) {
        publishEmpty();
        return;
    }

    // 6. Duration pre-filter.
    const QList<std::pair<int, int>> candidates = durationCandidates(
        durations, settings.clip_duration_tolerance_sec, settings.clip_duration_tolerance_pct);
    if (candidates.isEmpty()) {
        publishEmpty();
        return;
    }

    // 7. Norms, once per file.
    QList<double> norms;
    // Scoring needs two norms per pair. For 100 files whose durations all fit there are 4950
    // pairs, so 100 norms computed here replace 9900.
    norms.reserve(vectors.size());
    for (const QList<double>& v : vectors)
        norms.append(euclideanNorm(v));

    // 8. Scoring; a stop keeps what matched so far.
    const qint64 usableCount = usable.size();
    const qint64 candidateCount = candidates.size();
    // The count changes from files to files plus pairs, with the files already done: 10 usable
    // files and 45 candidates start at 10 of 55.
    run.update([usableCount, candidateCount](DetectionState& s) {
        s.totalCount = usableCount + candidateCount;
        s.processedCount = usableCount;
    });
    PairMap<ClipPair> matched;
    {
        ProgressCounter processed(run, &DetectionState::processedCount);
        processed.add(usableCount);
        // Unlike a stop during embedding, a stop here falls through to capping and publishing,
        // since each pair scored so far is a finished result.
        matched = scoreCandidates(
            paths, vectors, norms, candidates, settings.clip_similarity_threshold,
            [&run] { return run.stopRequested(); }, [&processed] { processed.add(); });
        processed.flush();
    }

    // 9–10. Cap, group, publish.
    const PairMap<ClipPair> kept = capMatches(matched, settings.clip_max_matches_per_video);
    // The full video list can be passed although the candidates were indexed by usable files,
    // because the kept pairs name their files by path.
    auto groups = std::make_shared<DuplicateGroupList>(groupClipPairs(videos, kept));
    auto selection = std::make_shared<PathSet>(defaultDeletionSelection(*groups));
    // Groups and selection are set in one update because the selection was derived from exactly
    // these groups. The progress is set to its end here because a stopped scoring leaves it short.
    run.update([groups, selection](DetectionState& s) {
        s.groups = groups;
        s.deletionSelection = selection;
        s.processedCount = s.totalCount;
    });
}

} // namespace vizeru

namespace vizeru {

// The values follow the member order of SemanticServices. The library stays null here and is
// filled in by the method's registration.
SemanticServices makeSemanticServices(AnalysisCache& cache, ToolLocator& tools)
{
    return {std::make_shared<ClipEmbedder>(cache, tools), std::make_shared<ModelStore>(cache, &tools),
            std::make_shared<SemanticModelState>(), nullptr};
}

// The engine shares the model state in services. A hold taken by a ModelLibrary blocks a run only
// if both work on that same state.
void registerSemanticEngine(DetectionOrchestrator& orchestrator, const SemanticServices& services)
{
    orchestrator.registerEngine(
        DuplicateMode::clipMatch,
        std::make_shared<ClipMatchEngine>(services.embedder, services.store, services.models));
}

} // namespace vizeru

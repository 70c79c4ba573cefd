/*
 * Finds videos that look alike by hashing each one, querying the hashes against each other and
 * grouping the pairs that score high enough. Control runs straight through
 * runVisualPerceptionMatch: settings and tools are checked, files are hashed in parallel, the
 * matches are reduced to one per pair, and the groups are published. Progress and results reach
 * the page through run.update. The grouping sees only pair scores, so the details are turned to
 * each member's side afterwards, just before publishing.
 */
#include "perception/VisualEngine.h"

#include "common/LocalText.h"
#include "common/VizeruError.h"
#include "detection/DetectionOrchestrator.h"
#include "detection/FileAnalysis.h"
#include "detection/ProgressCounter.h"
#include "detection/WorkGate.h"
#include "perception/VisualMatchDetail.h"
#include "perception/VisualQuery.h"
#include "perception/VisualTools.h"

namespace vizeru {

namespace {

// The groups, their default deletion selection and the finished count in one page update.
void publishFinished(const EngineRun& run, DuplicateGroupList groups, qint64 total)
{
    // Must come before the next line, which moves the list out of groups. Sending all three values
    // in one update keeps the selection from appearing beside groups it was not made for.
    auto selection = std::make_shared<PathSet>(defaultDeletionSelection(groups));
    auto shared = std::make_shared<DuplicateGroupList>(std::move(groups));
    run.update([shared, selection, total](DetectionState& st) {
        st.groups = shared;
        st.deletionSelection = selection;
        st.processedCount = total;
    });
}

// The agreement of a pair told from one of its videos.
std::optional<FrameAgreement> agreementFor(const VisualMatch& m, const QString& path)
{
    if (!m.agreement)
        return std::nullopt;
    const PairAgreement& a = *m.agreement;
    // Seen from B the offset changes sign: if the pictures come 2 s later in B (offset 2), they
    // come at -2 in A. Mirroring is the same from both sides.
    return path == m.pathA ? FrameAgreement{a.fromA, a.toA, a.offset, a.mirrored}
                           : FrameAgreement{a.fromB, a.toB, -a.offset, a.mirrored};
}

// Each member's detail from its best pair, as the grouping chose it, with the frame agreement
// seen from the member's side (the grouping knows pairs, not sides).
void orientDetails(DuplicateGroupList& groups, const PairMap<VisualMatch>& kept)
{
    for (DuplicateGroup& g : groups) {
        for (const VideoFile& m : g.files) {
            const VisualMatch* best = nullptr;
            for (const VideoFile& o : g.files) {
                // Each pair is looked up from both of its members, so this relies on pairKey
                // giving the same key in either order. Members with no kept pair between them are
                // passed over.
                const VisualMatch* pair = o.path == m.path ? nullptr : kept.find(pairKey(m.path, o.path));
                // Strictly greater, so of two partners with an equal c2 the one listed first in
                // the group stays.
                if (pair && (!best || pair->c2 > best->c2))
                    best = pair;
            }
            if (best) {
                VisualMatchDetail detail(best->c1, best->c2, agreementFor(*best, m.path));
                // offsetTo answers only for this path; left empty, the detail would give no offset
                // at all.
                detail.partnerPath = best->pathA == m.path ? best->pathB : best->pathA;
                g.details.insert(m.path, std::make_shared<const VisualMatchDetail>(std::move(detail)));
            }
        }
    }
}

} // namespace

void runVisualPerceptionMatch(VisualTools& tools, const EngineRun& run, const VideoFileList& videos)
{
    const AppSettings& s = run.settings();
    if (!s.tmk_pdqf_enabled) {
        run.showMessage(
            LocalText(s.isEnglish())
                .translate("vizeru::VisualEngine", "Visual perception mode is disabled in settings."));
        return;
    }
    const bool preferFaiss = s.tmk_use_faiss_if_available;
    QString queryProgram;
    try {
        // A missing tool ends the run here with one message, before any video is hashed.
        tools.checkHashingTools();
        queryProgram = tools.hashQueryPath(preferFaiss);
    } catch (const std::exception& e) {
        run.showMessage(QStringLiteral("Visual perception error: ") + exceptionText(e));
        return;
    }
    // With the FAISS program the state stays unknown until the callback given to queryMatches
    // reports it; with any other program it is false from the start.
    const std::optional<bool> faiss = queryProgram.toLower().contains(QLatin1String("hash-query-faiss"))
                                          ? std::nullopt
                                          : std::optional(false);
    const qint64 total = videos.size();
    run.update([faiss, total](DetectionState& st) {
        st.indexAvailable = faiss;
        st.totalCount = total;
        st.processedCount = 0;
    });

    // Hash phase: results in list order. A file that could not be hashed is unexamined; a
    // run in which none could be has failed.
    WorkGate gate(WorkGate::permitCount(run.processorCount(), 3));
    ProgressCounter processed(run, &DetectionState::processedCount);
    // Widened to 64 bits before multiplying, so a large setting does not overflow an int.
    // hashVideo treats it as a floor: with 600 s set, a 10-minute video gets 1,200 s.
    const std::chrono::milliseconds hashLimit(qint64(s.tmk_hash_timeout_sec) * 1000);
    AnalysedFiles<TmkPdqfHashResult> hashed = analyseFiles<TmkPdqfHashResult>(
        run, gate, videos,
        [&](const VideoFile& v) {
            // The abandon flag reaches the hasher itself, so a stop does not wait for a long video
            // to finish.
            TmkPdqfHashResult r =
                hashVideo(tools, run.cache(), v.path, v.size, v.modifiedMs(), hashLimit, &run.abandonFlag());
            FileAnalysis<TmkPdqfHashResult> a;
            if (r.status == TmkPdqfHashStatus::ok)
                a.result = std::move(r);
            else
                a.failure = r.error;
            return a;
        },
        [&processed](const FileAnalysis<TmkPdqfHashResult>&) { processed.add(); });
    processed.flush();
    // Checked before anything is recorded: a hasher killed by the stop returns a failed result,
    // and its video would otherwise be listed as unexamined.
    if (run.stopRequested())
        return;
    // Recorded first, so the reasons are kept even when the next call fails the run.
    recordUnexamined(run, hashed.unexamined);
    requireSomeAnalysed(run, hashed.analysed, hashed.unexamined);

    // Empty slots are dropped, so from here on an index into hashes no longer matches one into
    // videos.
    QList<TmkPdqfHashResult> hashes;
    for (std::optional<TmkPdqfHashResult>& r : hashed.results)
        if (r)
            hashes.append(std::move(*r));
    // A single hash has nothing to be compared with. Empty groups are still published, which
    // replaces earlier ones and completes the count.
    if (hashes.size() < 2) {
        publishFinished(run, {}, total);
        return;
    }

    VisualQueryOptions options;
    options.maxPerVideo = s.tmk_max_comparisons_per_needle;
    options.timeLimit = std::chrono::milliseconds(qint64(s.tmk_query_timeout_sec) * 1000);
    options.preferFaiss = preferFaiss;
    options.c1 = s.tmk_c1_threshold;
    options.c2 = s.tmk_c2_threshold;
    options.tolerancePct = s.tmk_duration_tolerance_pct;
    options.toleranceSec = s.tmk_duration_tolerance_sec;
    options.tryMirrored = s.tmk_match_mirrored;
    options.cancel = &run.abandonFlag();
    const QList<VisualMatch> matches = queryMatches(tools, run.cache(), hashes, options, [&run](bool on) {
        run.update([on](DetectionState& st) { st.indexAvailable = on; });
    });

    // One match per pair, the one with the highest c2: if A–B arrives with 0.82 and again with
    // 0.90, the second replaces the first. On a tie the earlier one stays.
    PairMap<VisualMatch> kept;
    for (const VisualMatch& m : matches) {
        if (m.c2 < options.c2)
            continue;
        const QString key = pairKey(m.pathA, m.pathB);
        if (const VisualMatch* earlier = kept.find(key); earlier && !(m.c2 > earlier->c2))
            continue;
        kept.put(key, m);
    }
    // The details made here carry scores only; the agreement and the partner are added by
    // orientDetails, which needs the finished groups.
    DuplicateGroupList groups = groupMatchedPairs(
        videos, kept,
        [](const VisualMatch& m) {
            return VisualMatchDetail{m.c1, m.c2};
        },
        [](const VisualMatchDetail& d) { return d.c2; });
    orientDetails(groups, kept);
    publishFinished(run, std::move(groups), total);
}

// The tools must not be null, since run dereferences them unchecked. Sharing ownership keeps them
// alive as long as the engine.
VisualEngine::VisualEngine(std::shared_ptr<VisualTools> tools) : m_tools(std::move(tools)) {}

void VisualEngine::run(const EngineRun& run, const VideoFileList& videos) const
{
    runVisualPerceptionMatch(*m_tools, run, videos);
}

void registerVisualEngine(DetectionOrchestrator& orchestrator, std::shared_ptr<VisualTools> tools)
{
    orchestrator.registerEngine(DuplicateMode::videoTmkPdqf,
                                std::make_shared<VisualEngine>(std::move(tools)));
}

} // namespace vizeru

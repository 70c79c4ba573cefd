#pragma once

#include "detection/DuplicateGroup.h"
#include "perception/TmkHasher.h"

#include <QHash>
#include <QList>
#include <atomic>
#include <chrono>
#include <functional>

namespace vizeru {

class AnalysisCache;
class VisualTools;

// Where the per-second frame hashes of a pair agree along their best alignment: the stretch in
// each video's own time (seconds), the second video's time minus the first's at its start, and
// whether it was the second video's mirrored picture that agreed.
struct PairAgreement
{
    double fromA = 0;
    double toA = 0;
    double fromB = 0;
    double toB = 0;
    double offset = 0;
    bool mirrored = false;

    bool operator==(const PairAgreement&) const = default;
};

// One matched pair as the query program reported it, by video path, with what the frame
// sequences said (none when either could not be read: the scores alone decided).
struct VisualMatch
{
    QString pathA; // the video of the line's first hash file
    QString pathB;
    double c1 = 0;
    double c2 = 0; // equal to c1 when the program printed one score
    std::optional<PairAgreement> agreement;

    bool operator==(const VisualMatch&) const = default;
};

struct QueryLine
{
    double c1 = 0;
    double c2 = 0;
    QString first; // hash file paths as the run knows them
    QString second;

    bool operator==(const QueryLine&) const = default;
};

struct VisualQueryOptions
{
    int maxPerVideo = 50;
    std::chrono::milliseconds timeLimit{120'000};
    bool preferFaiss = true;
    double c1 = 0.7;
    double c2 = 0.7;
    double tolerancePct = 0.2;
    double toleranceSec = 5.0;
    const std::atomic_bool* cancel = nullptr; // ends a query program early, as its time limit
    // Candidate pairs are kept only when their frame sequences agree in order; tryMirrored also
    // tries the second video's mirrored pictures.
    bool verify = true;
    bool tryMirrored = false;
    // Hears of each hash the query program could not read: it was deleted and left out.
    std::function<void(const TmkPdqfHashResult&)> onDamaged;
};

// Needles per query program run.
inline constexpr qsizetype kQueryBatchSize = 200;

// Exactly six decimals ("0.700000"); "NaN"; the shortest round-trip text from 1e21 up.
QString thresholdText(double value);

// The durations of two videos are close enough to be compared: max(seconds, pct × longer).
// Unknown or non-positive durations never exclude a pair.
bool durationsCompatible(const std::optional<qint64>& aMs, const std::optional<qint64>& bMs,
                         double tolerancePct, double toleranceSec);

// The hashes a batch of needles is compared against: all of them when the batch is the whole
// set, else those compatible in duration with at least one needle, in the order of hashes.
QList<TmkPdqfHashResult> haystackFor(const QList<TmkPdqfHashResult>& needles,
                                     const QList<TmkPdqfHashResult>& hashes, double tolerancePct,
                                     double toleranceSec);

// The lines "c1 [c2] pathA pathB" with finite scores whose two paths (which may hold spaces,
// and may be quoted) are both known. known maps each absolute normalised hash path to the run's
// own form.
QList<QueryLine> parseQueryOutput(const QString& text, const QHash<QString, QString>& known);

// Per first video, only its n best-scoring pairs (by c2); the survivors in incoming order.
QList<VisualMatch> limitPerVideo(const QList<VisualMatch>& matches, int n);

// Checks a candidate pair against the frame sequences beside its hash files: the agreement
// when they agree in order, nothing when they do not. A sequence that cannot be read (missing,
// or damaged: it is deleted, so the next run hashes the video again) leaves the pair to its
// scores: unverified is true and the result empty.
std::optional<PairAgreement> verifyPair(const TmkPdqfHashResult& a, const TmkPdqfHashResult& b,
                                        bool tryMirrored, bool& unverified);

// Runs the query program over the hashes in batches and returns the pairs that pass the
// duration gate and, unless options.verify is off, the frame-sequence check; best score per
// pair, limited per video. onFaissState hears whether the FAISS
// program answered, whenever that changes. When a batch fails naming hash files of the run
// (damaged on disk since they were checked), those are deleted and left out and the query
// starts again, once per such file; any other failure throws.
QList<VisualMatch> queryMatches(VisualTools& tools, AnalysisCache& cache,
                                const QList<TmkPdqfHashResult>& hashes, const VisualQueryOptions& options,
                                const std::function<void(bool)>& onFaissState);

} // namespace vizeru

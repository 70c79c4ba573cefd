#pragma once

#include "detection/DetectionEngine.h"

#include <QList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vizeru {

class AudioFingerprinter;
class DetectionOrchestrator;

// The run's counted stages (DetectionState::phases): fingerprints, then pairs compared.
constexpr int kFingerprintPhase = 0;
constexpr int kComparisonPhase = 1;

// A pair worth comparing, as positions in the run's video list.
struct CandidatePair
{
    qsizetype first = 0;
    qsizetype second = 0;
    bool operator==(const CandidatePair&) const = default;
};

// Every pair i < j in list order; with the size pre-filter, the pairs whose larger file is
// within the tolerance of the smaller one, found by a scan over the files sorted by size
// that stops at the first file out of tolerance (a 0-byte file counts as 1 byte).
QList<CandidatePair> candidatePairs(const VideoFileList& videos, const AppSettings& settings);

// The pairs of candidatePairs, in the same order, a block at a time: 20,000 files make 200
// million pairs, gigabytes as one list.
class CandidatePairCursor
{
public:
    CandidatePairCursor(const VideoFileList& videos, const AppSettings& settings);
    // The next pairs, at most max of them (out is cleared first); false when none were left.
    bool next(QList<CandidatePair>& out, qsizetype max);
    void rewind();

private:
    const VideoFileList& m_videos;
    bool m_filter = false;
    double m_tolerance = 0;
    QList<qsizetype> m_bySize; // with the filter: indices, smallest file first
    qsizetype m_i = 0;
    qsizetype m_j = 1;
};

// An audio match must compare a stretch covering at least this share of both fingerprints: a
// copy trimmed by 2 s of 30 s covers 93 %, while a 10 s opening shared by 60 s episodes covers
// 17 % of an episode. (The alignment shift is at most a quarter of the shorter print, so any
// compared stretch covers at least 75 % of the shorter one; the share is really the length
// ratio of the two prints.)
inline constexpr double kMinAudioCoverage = 0.8;

struct AudioWork
{
    qint64 fingerprints = 0; // distinct videos (by path) of the pairs
    qint64 comparisons = 0;
    qint64 total = 0;
    bool operator==(const AudioWork&) const = default;
};
// (0, 0, number of videos) when there is no pair.
AudioWork estimateAudioWork(const VideoFileList& videos, const AppSettings& settings);

// Scores for pairs of flattened fingerprints, spread over threads. Scores land at the
// position of their pair, so the outcome does not depend on the thread count. progress is
// called on the calling thread with the number of pairs finished so far, about every 30 ms;
// once stopRequested answers true no more pairs are handed out, and those handed out before
// are finished. Returns how many pairs (a prefix of the list) were scored; a pair with a
// side without fingerprint scores -1.
struct FlatFingerprints
{
    std::vector<std::vector<std::uint32_t>> values; // per video; empty: no usable result
    std::vector<std::vector<std::uint8_t>> steady;  // per video, steadyValues of its values
    void add(std::vector<std::uint32_t> flat);
};
std::size_t scorePairs(const FlatFingerprints& prints, const QList<CandidatePair>& pairs, int maxLag,
                       int threads, std::vector<double>& scores, const std::function<bool()>& stopRequested,
                       const std::function<void(std::size_t)>& progress);

// A pair as the audio method judges it: the score with steady stretches left out and the
// share of the longer fingerprint that the best shift compares.
struct PairScore
{
    double similarity = -1; // -1: a side without a usable fingerprint
    double coverage = 0;
    bool operator==(const PairScore&) const = default;
};
// As scorePairs, judging each pair in two steps: the plain alignment score with the fast
// kernels, then, only for pairs whose plain score reaches confirmAt, informativeSimilarity,
// which gives their similarity and coverage. A steady stretch that agrees only ever raises the
// plain score, so a copy reaches confirmAt plainly whenever it does so informatively; other
// pairs keep their plain score and no coverage. prints.steady must be filled (add()).
std::size_t judgePairs(const FlatFingerprints& prints, const QList<CandidatePair>& pairs, int maxLag,
                       double confirmAt, int threads, std::vector<PairScore>& scores,
                       const std::function<bool()>& stopRequested,
                       const std::function<void(std::size_t)>& progress);

// The audio engine: health check, pair selection, fingerprints through the gate, aligned
// comparisons in blocks of pairs, groups. A pair matches when its informative score reaches the
// threshold and it covers kMinAudioCoverage; a file whose fingerprint has fewer than
// kMinInformativeValues informative values takes part in no match and is listed as not
// comparable. After a stop during fingerprinting nothing is published; after a stop during
// comparisons the groups of the pairs matched so far are.
void runAudioMatch(const EngineRun& run, const VideoFileList& videos, AudioFingerprinter& fingerprinter);

class AudioMatchEngine final : public DetectionEngine
{
public:
    explicit AudioMatchEngine(std::shared_ptr<AudioFingerprinter> fingerprinter);
    void initialiseProgress(DetectionState& state, const VideoFileList& videos,
                            const AppSettings& settings) const override;
    std::optional<CacheFamily> cacheFamily() const override { return CacheFamily::audioFingerprints; }
    void run(const EngineRun& run, const VideoFileList& videos) const override;

private:
    std::shared_ptr<AudioFingerprinter> m_fingerprinter;
};

void registerAudioEngine(DetectionOrchestrator& orchestrator,
                         std::shared_ptr<AudioFingerprinter> fingerprinter);

} // namespace vizeru

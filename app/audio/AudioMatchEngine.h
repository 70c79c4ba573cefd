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
};
std::size_t scorePairs(const FlatFingerprints& prints, const QList<CandidatePair>& pairs, int maxLag,
                       int threads, std::vector<double>& scores, const std::function<bool()>& stopRequested,
                       const std::function<void(std::size_t)>& progress);

// The audio engine: health check, pair selection, fingerprints through the gate, aligned
// comparisons, groups. After a stop during fingerprinting nothing is published; after a
// stop during comparisons the groups of the pairs matched so far are.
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

#include "audio/AudioMatchEngine.h"

#include "audio/AudioFingerprinter.h"
#include "audio/AudioMatchDetail.h"
#include "audio/AudioSimilarity.h"
#include "common/VizeruError.h"
#include "detection/DetectionOrchestrator.h"
#include "detection/WorkGate.h"

#include <QSet>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vizeru {

namespace {

// Comparisons are reported in steps of this many pairs.
constexpr qint64 kComparisonStep = 24;

struct AudioMatch
{
    QString pathA;
    QString pathB;
    double similarity = 0;
    bool lowInformation = false;
};

// Indices of the videos, smallest file first (ties in list order).
QList<qsizetype> indicesBySize(const VideoFileList& videos)
{
    QList<qsizetype> bySize(videos.size());
    for (qsizetype i = 0; i < videos.size(); ++i)
        bySize[i] = i;
    std::stable_sort(bySize.begin(), bySize.end(),
                     [&](qsizetype a, qsizetype b) { return videos[a].size < videos[b].size; });
    return bySize;
}

// The size pre-filter's one test; with sizes sorted it only turns true further on.
bool beyondTolerance(qint64 smaller, qint64 larger, double tolerance)
{
    const double base = double(std::max<qint64>(smaller, 1));
    return (double(larger) - base) / base > tolerance;
}

} // namespace

QList<CandidatePair> candidatePairs(const VideoFileList& videos, const AppSettings& settings)
{
    QList<CandidatePair> pairs;
    const qsizetype count = videos.size();
    if (count < 2)
        return pairs;
    if (!settings.audio_size_filter_enabled) {
        pairs.reserve(count * (count - 1) / 2);
        for (qsizetype i = 0; i < count; ++i)
            for (qsizetype j = i + 1; j < count; ++j)
                pairs.append({i, j});
        return pairs;
    }
    const double tolerance = settings.audio_size_tolerance / 100.0;
    const QList<qsizetype> bySize = indicesBySize(videos);
    for (qsizetype i = 0; i < count; ++i) {
        for (qsizetype j = i + 1; j < count; ++j) {
            // Sorted: once one file is too large, every later one is too.
            if (beyondTolerance(videos[bySize[i]].size, videos[bySize[j]].size, tolerance))
                break;
            pairs.append({bySize[i], bySize[j]});
        }
    }
    return pairs;
}

namespace {

// The videos of the pairs, distinct by path, in order of first appearance.
QList<qsizetype> videosToFingerprint(const VideoFileList& videos, const QList<CandidatePair>& pairs)
{
    QList<qsizetype> order;
    QSet<QString> seen;
    std::vector<char> taken(std::size_t(videos.size()), 0);
    auto add = [&](qsizetype i) {
        if (taken[std::size_t(i)])
            return;
        taken[std::size_t(i)] = 1;
        if (seen.contains(videos[i].path))
            return;
        seen.insert(videos[i].path);
        order.append(i);
    };
    for (const CandidatePair& p : pairs) {
        add(p.first);
        add(p.second);
    }
    return order;
}

} // namespace

AudioWork estimateAudioWork(const VideoFileList& videos, const AppSettings& settings)
{
    // Counted without listing the pairs: the panel asks at every redraw, and the list of a
    // large scope has millions of entries. The counts are those of candidatePairs.
    const qsizetype count = videos.size();
    if (count < 2)
        return {0, 0, qint64(count)};
    std::vector<char> inPair(std::size_t(count), 0);
    qint64 pairs = 0;
    if (!settings.audio_size_filter_enabled) {
        pairs = qint64(count) * (count - 1) / 2;
        std::fill(inPair.begin(), inPair.end(), 1);
    } else {
        const double tolerance = settings.audio_size_tolerance / 100.0;
        const QList<qsizetype> bySize = indicesBySize(videos);
        // covered[k] > 0: sorted position k is the larger file of some pair.
        std::vector<qint64> coverStart(std::size_t(count) + 1, 0);
        for (qsizetype i = 0; i < count; ++i) {
            auto tooLarge = [&](qsizetype j) {
                return beyondTolerance(videos[bySize[i]].size, videos[bySize[j]].size, tolerance);
            };
            qsizetype lo = i + 1, hi = count;
            while (lo < hi) {
                const qsizetype mid = lo + (hi - lo) / 2;
                if (tooLarge(mid))
                    hi = mid;
                else
                    lo = mid + 1;
            }
            const qsizetype end = lo; // pairs (i, i+1 … end-1)
            if (end > i + 1) {
                pairs += end - i - 1;
                inPair[std::size_t(bySize[i])] = 1;
                ++coverStart[std::size_t(i) + 1];
                --coverStart[std::size_t(end)];
            }
        }
        qint64 running = 0;
        for (qsizetype k = 0; k < count; ++k) {
            running += coverStart[std::size_t(k)];
            if (running > 0)
                inPair[std::size_t(bySize[k])] = 1;
        }
    }
    if (pairs == 0)
        return {0, 0, qint64(count)};
    QSet<QString> paths;
    for (qsizetype i = 0; i < count; ++i)
        if (inPair[std::size_t(i)])
            paths.insert(videos[i].path);
    AudioWork w;
    w.fingerprints = paths.size();
    w.comparisons = pairs;
    w.total = w.fingerprints + w.comparisons;
    return w;
}

std::size_t scorePairs(const FlatFingerprints& prints, const QList<CandidatePair>& pairs, int maxLag,
                       int threads, std::vector<double>& scores, const std::function<bool()>& stopRequested,
                       const std::function<void(std::size_t)>& progress)
{
    const std::size_t total = std::size_t(pairs.size());
    scores.assign(total, 0.0);
    if (total == 0)
        return 0;
    // Small batches handed out in list order: a stop leaves a finished prefix behind.
    constexpr std::size_t kBatch = 8;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::mutex mutex;
    std::condition_variable wake;
    int running = std::max(1, threads);

    auto work = [&] {
        for (;;) {
            if (stopRequested && stopRequested())
                break;
            const std::size_t begin = next.fetch_add(kBatch);
            if (begin >= total)
                break;
            const std::size_t end = std::min(total, begin + kBatch);
            for (std::size_t i = begin; i < end; ++i) {
                const auto& a = prints.values[std::size_t(pairs[qsizetype(i)].first)];
                const auto& b = prints.values[std::size_t(pairs[qsizetype(i)].second)];
                // Pairs with a missing or unusable result are counted but never match.
                scores[i] = a.empty() || b.empty()
                                ? -1.0
                                : alignedSimilarity(a.data(), a.size(), b.data(), b.size(), maxLag);
            }
            finished.fetch_add(end - begin);
        }
        std::lock_guard lock(mutex);
        --running;
        wake.notify_all();
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < std::max(1, threads); ++t)
        pool.emplace_back(work);
    {
        std::unique_lock lock(mutex);
        while (running > 0) {
            wake.wait_for(lock, std::chrono::milliseconds(30), [&] { return running == 0; });
            if (progress && running > 0) {
                lock.unlock();
                progress(finished.load());
                lock.lock();
            }
        }
    }
    for (std::thread& t : pool)
        t.join();
    // Every batch handed out was finished, so this is a prefix of the list.
    return std::min(total, finished.load());
}

void runAudioMatch(const EngineRun& run, const VideoFileList& videos, AudioFingerprinter& fingerprinter)
{
    const AppSettings& settings = run.settings();
    const AudioFingerprintParams params = AudioFingerprintParams::fromSettings(settings);

    // 1. Health check.
    try {
        fingerprinter.audioToolVersion();
    } catch (const std::exception& e) {
        run.showMessage(QStringLiteral("Audio analysis error: ") + exceptionText(e), 4000);
        return;
    }

    // 2. Pairs.
    const QList<CandidatePair> pairs = candidatePairs(videos, settings);
    if (pairs.isEmpty()) {
        const qint64 count = videos.size();
        run.update([count](DetectionState& s) {
            s.groups = std::make_shared<DuplicateGroupList>();
            s.processedCount = count;
        });
        return;
    }

    // 3. Progress plan.
    const QList<qsizetype> toFingerprint = videosToFingerprint(videos, pairs);
    const qint64 fingerprintCount = toFingerprint.size();
    const qint64 pairCount = pairs.size();
    run.update([fingerprintCount, pairCount](DetectionState& s) {
        s.totalCount = fingerprintCount + pairCount;
        s.processedCount = 0;
        s.phase(kFingerprintPhase) = {0, fingerprintCount};
        s.phase(kComparisonPhase) = {0, pairCount};
        s.cacheHits = 0;
        s.newExtractions = 0;
    });

    // 4. Fingerprints, through the gate. Results are kept by path, as a file listed twice is
    // fingerprinted once.
    QHash<QString, qsizetype> slotOfPath;
    for (qsizetype k = 0; k < toFingerprint.size(); ++k)
        slotOfPath.insert(videos[toFingerprint[k]].path, k);
    std::vector<std::optional<AudioFingerprintResult>> results(std::size_t(toFingerprint.size()));
    WorkGate gate(WorkGate::permitCount(run.processorCount(), 2));
    const std::atomic_bool* abandon = &run.abandonFlag();
    runGatedTasks(gate, std::size_t(toFingerprint.size()), [&](std::size_t k) {
        if (run.stopRequested())
            return;
        const VideoFile& v = videos[toFingerprint[qsizetype(k)]];
        AudioFingerprinter::Outcome outcome =
            fingerprinter.fingerprintFile(v.path, v.size, v.modifiedMs(), params, abandon);
        if (abandon->load())
            return;
        results[k] = std::move(outcome.result);
        const bool hit = outcome.fromCache;
        run.update([hit](DetectionState& s) {
            ++s.phase(kFingerprintPhase).done;
            ++s.processedCount;
            ++(hit ? s.cacheHits : s.newExtractions);
        });
    });

    // 5. A stop while fingerprinting publishes nothing.
    if (run.stopRequested())
        return;

    // 6. Comparisons: flattened once per video, scored in parallel, matched in list order.
    FlatFingerprints prints;
    prints.values.resize(std::size_t(videos.size()));
    std::vector<char> constant(std::size_t(videos.size()), 0);
    for (const CandidatePair& p : pairs)
        for (qsizetype i : {p.first, p.second}) {
            auto& flat = prints.values[std::size_t(i)];
            const auto& result = results[std::size_t(slotOfPath.value(videos[i].path))];
            if (!flat.empty() || !result || result->status != AudioFingerprintStatus::ok)
                continue;
            flat = flattenFingerprint(*result);
            constant[std::size_t(i)] = isConstantFingerprint(*result);
        }
    // Pairs whose score is not needed (a side without an ok result) stay empty on purpose.

    qint64 reported = 0;
    auto report = [&](qint64 done) {
        const qint64 step = (done - reported) / kComparisonStep * kComparisonStep;
        if (step <= 0)
            return;
        reported += step;
        run.update([step](DetectionState& s) {
            s.phase(kComparisonPhase).done += step;
            s.processedCount += step;
        });
    };
    std::vector<double> scores;
    const std::size_t compared = scorePairs(
        prints, pairs, settings.audio_max_lag, std::max(1, run.processorCount()), scores,
        [&run] { return run.stopRequested(); }, [&](std::size_t done) { report(qint64(done)); });

    // 7. The rest of the count.
    if (const qint64 rest = qint64(compared) - reported; rest > 0)
        run.update([rest](DetectionState& s) {
            s.phase(kComparisonPhase).done += rest;
            s.processedCount += rest;
        });

    const double threshold = settings.audio_threshold / 100.0;
    PairMap<AudioMatch> matches;
    for (std::size_t i = 0; i < compared; ++i) {
        const CandidatePair& p = pairs[qsizetype(i)];
        if (scores[i] < 0 || scores[i] < threshold)
            continue;
        const QString& a = videos[p.first].path;
        const QString& b = videos[p.second].path;
        matches.put(pairKey(a, b),
                    AudioMatch{a, b, scores[i],
                               bool(constant[std::size_t(p.first)] || constant[std::size_t(p.second)])});
    }

    // 8. Groups, also after a stop during comparisons.
    DuplicateGroupList groups = groupMatchedPairs(
        videos, matches,
        [](const AudioMatch& m) {
            return AudioMatchDetail{m.similarity * 100.0, m.lowInformation};
        },
        [](const AudioMatchDetail& d) { return d.similarityPercent; });
    run.publish(std::move(groups));
}

AudioMatchEngine::AudioMatchEngine(std::shared_ptr<AudioFingerprinter> fingerprinter)
    : m_fingerprinter(std::move(fingerprinter))
{}

void AudioMatchEngine::initialiseProgress(DetectionState& state, const VideoFileList& videos,
                                          const AppSettings& settings) const
{
    const AudioWork w = estimateAudioWork(videos, settings);
    state.phase(kFingerprintPhase).total = w.fingerprints;
    state.phase(kComparisonPhase).total = w.comparisons;
    state.totalCount = w.total;
}

void AudioMatchEngine::run(const EngineRun& run, const VideoFileList& videos) const
{
    runAudioMatch(run, videos, *m_fingerprinter);
}

void registerAudioEngine(DetectionOrchestrator& orchestrator,
                         std::shared_ptr<AudioFingerprinter> fingerprinter)
{
    orchestrator.registerEngine(DuplicateMode::audioMatch,
                                std::make_shared<AudioMatchEngine>(std::move(fingerprinter)));
}

} // namespace vizeru

/*
 * Finds videos with the same sound: it picks candidate pairs, by file size if that filter is on,
 * fingerprints each distinct path among them once, scores the pairs on several threads and groups
 * the matches. CandidatePairCursor hands out pairs in blocks, so runAudioMatch never holds the
 * full list; it walks the cursor once to plan and once to compare, with a rewind between.
 * estimateAudioWork must arrive at the same counts without walking the pairs. The fingerprints are
 * filled in before the scoring threads start and are only read by them.
 */
#include "audio/AudioMatchEngine.h"

#include "audio/AudioFingerprinter.h"
#include "audio/AudioMatchDetail.h"
#include "audio/AudioSimilarity.h"
#include "common/VizeruError.h"
#include "detection/DetectionOrchestrator.h"
#include "detection/FileAnalysis.h"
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
// Pairs listed and scored at a time: 4 MiB of pairs and 4 MiB of scores.
constexpr qsizetype kPairBlock = 1 << 18;

// A matched pair on its way to grouping. Similarity and coverage are shares of 1 here and become
// percentages in AudioMatchDetail.
struct AudioMatch
{
    QString pathA;
    QString pathB;
    double similarity = 0;
    double coverage = 0;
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
    // An empty file counts as one byte, which avoids a division by zero. With a tolerance of 0.1
    // and a smaller file of 1000 bytes, 1100 is still within it and 1101 is beyond.
    const double base = double(std::max<qint64>(smaller, 1));
    return (double(larger) - base) / base > tolerance;
}

} // namespace

// The setting is a percentage and the test works with a share, so 10 becomes 0.1.
CandidatePairCursor::CandidatePairCursor(const VideoFileList& videos, const AppSettings& settings)
    : m_videos(videos), m_filter(settings.audio_size_filter_enabled),
      m_tolerance(settings.audio_size_tolerance / 100.0)
{
    // Without the filter the list is walked in its own order and needs no index.
    if (m_filter)
        m_bySize = indicesBySize(videos);
}

// Back to the first pair. The sorted index stays, so a second walk gives the same pairs in the
// same order.
void CandidatePairCursor::rewind()
{
    m_i = 0;
    m_j = 1;
}

// Continues where the last call stopped, as the position is kept in m_i and m_j. Without the
// filter, four files give (0,1) (0,2) (0,3) (1,2) (1,3) (2,3). An empty block means the end, so
// max must be above 0.
bool CandidatePairCursor::next(QList<CandidatePair>& out, qsizetype max)
{
    out.clear();
    const qsizetype count = m_videos.size();
    while (out.size() < max && m_i + 1 < count) {
        // No partner is left for m_i: go on to the next file and pair it only with those after it,
        // so that no pair comes up twice.
        if (m_j >= count) {
            ++m_i;
            m_j = m_i + 1;
            continue;
        }
        if (!m_filter) {
            out.append({m_i, m_j++});
            continue;
        }
        // Sorted: once one file is too large, every later one is too.
        if (beyondTolerance(m_videos[m_bySize[m_i]].size, m_videos[m_bySize[m_j]].size, m_tolerance)) {
            // Jumping to the end makes the next turn of the loop move on to the next smaller file.
            m_j = count;
            continue;
        }
        // Pairs carry indices into the video list, not sorted positions. The smaller file comes
        // first, so first can be the higher index.
        out.append({m_bySize[m_i], m_bySize[m_j++]});
    }
    return !out.isEmpty();
}

// Holds every pair at once. Without the filter 10000 files give 49995000 pairs, so for large lists
// the cursor is the better choice.
QList<CandidatePair> candidatePairs(const VideoFileList& videos, const AppSettings& settings)
{
    QList<CandidatePair> pairs;
    CandidatePairCursor cursor(videos, settings);
    QList<CandidatePair> block;
    while (cursor.next(block, 1 << 16))
        pairs.append(block);
    return pairs;
}

namespace {

// The videos of the pairs, distinct by path, in order of first appearance, and the number of
// pairs, from one pass of the cursor.
struct PairPlan
{
    // Indices into the video list, not paths.
    QList<qsizetype> toFingerprint;
    qint64 pairCount = 0;
};

// Uses up the cursor and rewinds it, so the caller can walk the same pairs again.
PairPlan planPairs(const VideoFileList& videos, CandidatePairCursor& cursor)
{
    PairPlan plan;
    QSet<QString> seen;
    std::vector<char> taken(std::size_t(videos.size()), 0);
    auto add = [&](qsizetype i) {
        // A file can appear in as many pairs as there are other files, so this cheap test by index
        // spares most of the path lookups. The set below catches a path that is listed under two
        // indices.
        if (taken[std::size_t(i)])
            return;
        taken[std::size_t(i)] = 1;
        if (seen.contains(videos[i].path))
            return;
        seen.insert(videos[i].path);
        plan.toFingerprint.append(i);
    };
    QList<CandidatePair> block;
    while (cursor.next(block, kPairBlock)) {
        plan.pairCount += block.size();
        for (const CandidatePair& p : block) {
            add(p.first);
            add(p.second);
        }
    }
    // Without this the comparison loop would find the cursor at its end and compare nothing.
    cursor.rewind();
    return plan;
}

} // namespace

AudioWork estimateAudioWork(const VideoFileList& videos, const AppSettings& settings)
{
    // Counted without listing the pairs: the panel asks at every redraw, and the list of a
    // large scope has millions of entries. The counts are those of candidatePairs.
    const qsizetype count = videos.size();
    // Without pairs the total is the number of videos, the same number runAudioMatch reports as
    // processed in that case.
    if (count < 2)
        return {0, 0, qint64(count)};
    std::vector<char> inPair(std::size_t(count), 0);
    qint64 pairs = 0;
    if (!settings.audio_size_filter_enabled) {
        // Every file has a partner here, so all are marked: 5 files give 10 pairs.
        pairs = qint64(count) * (count - 1) / 2;
        std::fill(inPair.begin(), inPair.end(), 1);
    } else {
        const double tolerance = settings.audio_size_tolerance / 100.0;
        const QList<qsizetype> bySize = indicesBySize(videos);
        // covered[k] > 0: sorted position k is the larger file of some pair.
        std::vector<qint64> coverStart(std::size_t(count) + 1, 0);
        // For each file a binary search finds the first later one that is too large. It depends on
        // the sizes being sorted, as beyondTolerance then stays true once it turns true.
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
                // Marks the range of partners by its two ends instead of visiting each one. For i
                // = 0 and end = 3, position 1 gets +1 and position 3 gets -1, so the running sum
                // below is 1 at positions 1 and 2 and 0 again at 3. As end can equal count, the
                // array has one element more.
                ++coverStart[std::size_t(i) + 1];
                --coverStart[std::size_t(end)];
            }
        }
        qint64 running = 0;
        for (qsizetype k = 0; k < count; ++k) {
            running += coverStart[std::size_t(k)];
            // This file is the larger one of at least one pair. Smaller ones were marked in the
            // loop above.
            if (running > 0)
                inPair[std::size_t(bySize[k])] = 1;
        }
    }
    if (pairs == 0)
        return {0, 0, qint64(count)};
    // Counted by path, as planPairs does, because a path listed twice is fingerprinted once.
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

void FlatFingerprints::add(std::vector<std::uint32_t> flat)
{
    // Computed before flat is moved away on the next line. Both lists grow together, so one index
    // means the same print in both.
    steady.push_back(steadyValues(flat));
    values.push_back(std::move(flat));
}

namespace {

// Runs judge(i) for i < total on the threads, in small batches handed out in order, so that a
// stop leaves a finished prefix behind; progress hears the finished count about every 30 ms on
// the calling thread. Returns the length of that prefix.
std::size_t forEachPair(std::size_t total, int threads, const std::function<void(std::size_t)>& judge,
                        const std::function<bool()>& stopRequested,
                        const std::function<void(std::size_t)>& progress)
{
    // Nothing to do, so no thread is started.
    if (total == 0)
        return 0;
    // A stop is noticed between batches, so each thread has at most 8 more pairs to finish.
    constexpr std::size_t kBatch = 8;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::mutex mutex;
    std::condition_variable wake;
    int running = std::max(1, threads);

    auto work = [&] {
        for (;;) {
            // Asked before a batch is claimed and not inside one: a claimed batch is run to its
            // end, which is what makes the finished part a prefix. The function is called from
            // several threads at once.
            if (stopRequested && stopRequested())
                break;
            // Each claim gets its own range. With 20 pairs the claims are 0 to 7, 8 to 15 and 16
            // to 19; the next one begins at 24 and ends its thread.
            const std::size_t begin = next.fetch_add(kBatch);
            if (begin >= total)
                break;
            const std::size_t end = std::min(total, begin + kBatch);
            // judge must not throw, as an exception that leaves a thread ends the process.
            for (std::size_t i = begin; i < end; ++i)
                judge(i);
            finished.fetch_add(end - begin);
        }
        // The count changes under the mutex, so the waiting thread cannot miss the last wake-up
        // between its test and its wait.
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
                // Released during the callback, so that threads that are finishing do not wait for
                // it.
                lock.unlock();
                progress(finished.load());
                lock.lock();
            }
        }
    }
    // The threads use the local variables above, so they must end before this function returns.
    for (std::thread& t : pool)
        t.join();
    // Every batch handed out was finished, so this is a prefix of the list.
    return std::min(total, finished.load());
}

} // namespace

// Scores each pair by plain alignment, without the confirmation and coverage of judgePairs. Scores
// past the returned count stay 0.0 and were not computed. The threads write to different elements
// and need no lock.
std::size_t scorePairs(const FlatFingerprints& prints, const QList<CandidatePair>& pairs, int maxLag,
                       int threads, std::vector<double>& scores, const std::function<bool()>& stopRequested,
                       const std::function<void(std::size_t)>& progress)
{
    scores.assign(std::size_t(pairs.size()), 0.0);
    return forEachPair(
        std::size_t(pairs.size()), threads,
        [&](std::size_t i) {
            const auto& a = prints.values[std::size_t(pairs[qsizetype(i)].first)];
            const auto& b = prints.values[std::size_t(pairs[qsizetype(i)].second)];
            // Pairs with a missing or unusable result are counted but never match.
            scores[i] = a.empty() || b.empty()
                            ? -1.0
                            : alignedSimilarity(a.data(), a.size(), b.data(), b.size(), maxLag);
        },
        stopRequested, progress);
}

// Works in two steps: each pair with two usable prints is aligned, and those that reach confirmAt
// are measured again with the steady values taken into account. The second similarity replaces the
// first and may lie below confirmAt, so the caller has to test it again.
std::size_t judgePairs(const FlatFingerprints& prints, const QList<CandidatePair>& pairs, int maxLag,
                       double confirmAt, int threads, std::vector<PairScore>& scores,
                       const std::function<bool()>& stopRequested,
                       const std::function<void(std::size_t)>& progress)
{
    scores.assign(std::size_t(pairs.size()), PairScore{});
    return forEachPair(
        std::size_t(pairs.size()), threads,
        [&](std::size_t i) {
            const std::size_t x = std::size_t(pairs[qsizetype(i)].first);
            const std::size_t y = std::size_t(pairs[qsizetype(i)].second);
            const auto& a = prints.values[x];
            const auto& b = prints.values[y];
            // The pair keeps its default score but still counts as done.
            if (a.empty() || b.empty())
                return;
            PairScore& score = scores[i];
            score.similarity = alignedSimilarity(a.data(), a.size(), b.data(), b.size(), maxLag);
            if (score.similarity < confirmAt)
                return;
            const AlignedMatch m = informativeSimilarity(a.data(), prints.steady[x].data(), a.size(),
                                                         b.data(), prints.steady[y].data(), b.size(), maxLag);
            score.similarity = m.similarity;
            // Measured against the longer print: an overlap of 600 values between prints of 800
            // and 1000 gives 0.6. Neither length is 0 after the test above.
            score.coverage = double(m.overlap) / double(std::max(a.size(), b.size()));
        },
        stopRequested, progress);
}

void runAudioMatch(const EngineRun& run, const VideoFileList& videos, AudioFingerprinter& fingerprinter)
{
    const AppSettings& settings = run.settings();
    const AudioFingerprintParams params = AudioFingerprintParams::fromSettings(settings);

    // 1. Health check.
    try {
        // A missing or broken tool ends the run here with one message instead of failing on file
        // after file. The version is remembered, so fingerprintFile does not start the tool again
        // to ask for it.
        fingerprinter.audioToolVersion();
    } catch (const std::exception& e) {
        run.showMessage(QStringLiteral("Audio analysis error: ") + exceptionText(e), 4000);
        return;
    }

    // 2. Pairs, walked in blocks.
    CandidatePairCursor cursor(videos, settings);
    const PairPlan plan = planPairs(videos, cursor);
    if (plan.pairCount == 0) {
        const qint64 count = videos.size();
        run.update([count](DetectionState& s) {
            // An empty list, not a null pointer, and all videos count as processed.
            s.groups = std::make_shared<DuplicateGroupList>();
            s.processedCount = count;
        });
        return;
    }

    // 3. Progress plan.
    const QList<qsizetype>& toFingerprint = plan.toFingerprint;
    const qint64 fingerprintCount = toFingerprint.size();
    const qint64 pairCount = plan.pairCount;
    run.update([fingerprintCount, pairCount](DetectionState& s) {
        s.totalCount = fingerprintCount + pairCount;
        s.processedCount = 0;
        s.phase(kFingerprintPhase) = {0, fingerprintCount};
        s.phase(kComparisonPhase) = {0, pairCount};
        s.cacheHits = 0;
        s.newExtractions = 0;
    });

    // 4. Fingerprints, through the gate. Results are kept by path, as a file listed twice is
    // fingerprinted once. A file the tool failed on is unexamined; a run in which every file
    // failed has failed.
    QHash<QString, qsizetype> slotOfPath;
    VideoFileList targets;
    targets.reserve(toFingerprint.size());
    for (qsizetype k = 0; k < toFingerprint.size(); ++k) {
        // k is the position in targets and also in the results, which step 6 looks up by path.
        slotOfPath.insert(videos[toFingerprint[k]].path, k);
        targets.append(videos[toFingerprint[k]]);
    }
    WorkGate gate(WorkGate::permitCount(run.processorCount(), 2));
    const std::atomic_bool* abandon = &run.abandonFlag();
    AnalysedFiles<AudioFingerprintResult> analysed = analyseFiles<AudioFingerprintResult>(
        run, gate, targets,
        [&](const VideoFile& v) {
            // Passing the abandon flag lets a running extraction be killed, not merely ignored.
            AudioFingerprinter::Outcome outcome =
                fingerprinter.fingerprintFile(v.path, v.size, v.modifiedMs(), params, abandon);
            FileAnalysis<AudioFingerprintResult> a;
            a.fromCache = outcome.fromCache;
            // A file without sound is a result, not a failure; it is sorted out in step 6.
            if (outcome.result.status == AudioFingerprintStatus::failed)
                a.failure = outcome.result.error.value_or(QString());
            else
                a.result = std::move(outcome.result);
            return a;
        },
        [&run](const FileAnalysis<AudioFingerprintResult>& a) {
            const bool hit = a.fromCache;
            run.update([hit](DetectionState& s) {
                ++s.phase(kFingerprintPhase).done;
                ++s.processedCount;
                ++(hit ? s.cacheHits : s.newExtractions);
            });
        });
    std::vector<std::optional<AudioFingerprintResult>>& results = analysed.results;

    // 5. A stop while fingerprinting publishes nothing.
    if (run.stopRequested())
        return;
    recordUnexamined(run, analysed.unexamined);
    requireSomeAnalysed(run, analysed.analysed, analysed.unexamined);

    // 6. Comparisons: flattened once per video, scored in parallel a block of pairs at a time,
    // matched in list order. A fingerprint with too little information takes part in no pair.
    FlatFingerprints prints;
    // Indexed like the video list because pairs carry those indices. Files without a usable print
    // keep empty values, which judgePairs passes over.
    prints.values.resize(std::size_t(videos.size()));
    prints.steady.resize(std::size_t(videos.size()));
    std::vector<char> constant(std::size_t(videos.size()), 0);
    QStringList notComparable;
    for (qsizetype i : toFingerprint) {
        auto& result = results[std::size_t(slotOfPath.value(videos[i].path))];
        if (!result)
            continue;
        if (result->status != AudioFingerprintStatus::ok) {
            notComparable.append(videos[i].path); // no sound to compare
            continue;
        }
        // Flattening and the constant test both read the result, so they must come before the
        // reset.
        std::vector<std::uint32_t> flat = flattenFingerprint(*result);
        const bool isConstant = isConstantFingerprint(*result);
        result.reset(); // the flat copy is all the comparisons need
        std::vector<std::uint8_t> steady = steadyValues(flat);
        // Leaving before the values are stored is what keeps this file out of all matches.
        if (informativeValueCount(steady) < kMinInformativeValues) {
            notComparable.append(videos[i].path);
            continue;
        }
        constant[std::size_t(i)] = isConstant;
        prints.values[std::size_t(i)] = std::move(flat);
        prints.steady[std::size_t(i)] = std::move(steady);
    }
    // A path listed twice was fingerprinted once: every listing shares the print.
    for (qsizetype i = 0; i < videos.size(); ++i) {
        const auto slot = slotOfPath.constFind(videos[i].path);
        // Passes over files that are in no pair and the listing that was itself fingerprinted.
        if (slot == slotOfPath.constEnd() || toFingerprint[*slot] == i)
            continue;
        prints.values[std::size_t(i)] = prints.values[std::size_t(toFingerprint[*slot])];
        prints.steady[std::size_t(i)] = prints.steady[std::size_t(toFingerprint[*slot])];
        constant[std::size_t(i)] = constant[std::size_t(toFingerprint[*slot])];
    }

    qint64 reported = 0;
    auto report = [&](qint64 done) {
        // Rounds down to whole steps: with 48 reported and 100 done, 52 are open and 48 of them
        // are reported now. The remainder waits for a later call or for step 7.
        const qint64 step = (done - reported) / kComparisonStep * kComparisonStep;
        if (step <= 0)
            return;
        reported += step;
        run.update([step](DetectionState& s) {
            s.phase(kComparisonPhase).done += step;
            s.processedCount += step;
        });
    };
    const double threshold = settings.audio_threshold / 100.0;
    PairMap<AudioMatch> matches;
    QList<CandidatePair> block;
    std::vector<PairScore> scores;
    qint64 compared = 0;
    while (cursor.next(block, kPairBlock)) {
        // The progress count starts at 0 in each block, so the pairs of earlier blocks are added
        // to it.
        const qint64 offset = compared;
        const std::size_t done = judgePairs(
            prints, block, settings.audio_max_lag, threshold, std::max(1, run.processorCount()), scores,
            [&run] { return run.stopRequested(); }, [&](std::size_t n) { report(offset + qint64(n)); });
        compared += qint64(done);
        // Only the finished prefix is read; after a stop the scores behind it were not computed.
        for (std::size_t i = 0; i < done; ++i) {
            const PairScore& score = scores[i];
            // Similarity is tested again because the confirmation may have lowered it. The
            // coverage test drops pairs that agree only over a short stretch.
            if (score.similarity < threshold || score.coverage < kMinAudioCoverage)
                continue;
            const CandidatePair& p = block[qsizetype(i)];
            const QString& a = videos[p.first].path;
            const QString& b = videos[p.second].path;
            // One constant print is enough to mark the match as low in information.
            matches.put(pairKey(a, b),
                        AudioMatch{a, b, score.similarity, score.coverage,
                                   bool(constant[std::size_t(p.first)] || constant[std::size_t(p.second)])});
        }
        // Leaves only the loop, so the matches found up to here are still grouped and published.
        if (done < std::size_t(block.size()))
            break; // stopped
    }

    // 7. The rest of the count.
    if (const qint64 rest = compared - reported; rest > 0)
        run.update([rest](DetectionState& s) {
            // Covers what was left below a full step and blocks that ended before any progress was
            // heard.
            s.phase(kComparisonPhase).done += rest;
            s.processedCount += rest;
        });

    // 8. Groups, also after a stop during comparisons.
    DuplicateGroupList groups = groupMatchedPairs(
        videos, matches,
        [](const AudioMatch& m) {
            // Shares become the percentages that AudioMatchDetail expects.
            return AudioMatchDetail{m.similarity * 100.0, m.lowInformation, m.coverage * 100.0};
        },
        [](const AudioMatchDetail& d) { return d.similarityPercent; });
    // Set before the groups are published, so the list is in place when they arrive.
    run.update([notComparable](DetectionState& s) { s.notComparable = notComparable; });
    run.publish(std::move(groups));
}

AudioMatchEngine::AudioMatchEngine(std::shared_ptr<AudioFingerprinter> fingerprinter)
    : m_fingerprinter(std::move(fingerprinter))
{}

// Uses the estimate, so filling in the totals does not list any pairs.
void AudioMatchEngine::initialiseProgress(DetectionState& state, const VideoFileList& videos,
                                          const AppSettings& settings) const
{
    const AudioWork w = estimateAudioWork(videos, settings);
    state.phase(kFingerprintPhase).total = w.fingerprints;
    state.phase(kComparisonPhase).total = w.comparisons;
    state.totalCount = w.total;
}

// The engine itself stays unchanged by a run; what is remembered between runs lives in the shared
// fingerprinter.
void AudioMatchEngine::run(const EngineRun& run, const VideoFileList& videos) const
{
    runAudioMatch(run, videos, *m_fingerprinter);
}

// The engine takes a share in the fingerprinter, which therefore lives at least as long as the
// engine.
void registerAudioEngine(DetectionOrchestrator& orchestrator,
                         std::shared_ptr<AudioFingerprinter> fingerprinter)
{
    orchestrator.registerEngine(DuplicateMode::audioMatch,
                                std::make_shared<AudioMatchEngine>(std::move(fingerprinter)));
}

} // namespace vizeru

// Comparison phase of the audio method: pairs per second of the engine's scorer (flattened
// fingerprints, wide popcount kernels, all cores) against a plain scalar loop of the same
// formula on the same fingerprints, and a check that every score is bit-identical.
//   audio-compare-bench [files=120] [seconds=600] [lag=200] [threads=cores]
// Fingerprints are synthetic with the shape of fpcalc's (about 7.9 values per second); one
// file in four is a degraded, shifted copy of another, as re-encodes and trims are.
#include "audio/AudioMatchEngine.h"
#include "audio/AudioSimilarity.h"
#include "audio/ScalarSimilarity.h"
#include "detection/WorkGate.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using namespace vizeru;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv)
{
    const int files = argc > 1 ? std::atoi(argv[1]) : 120;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 600;
    const int lag = argc > 3 ? std::atoi(argv[3]) : 200;
    const int threads = argc > 4 ? std::atoi(argv[4]) : WorkGate::systemProcessorCount();
    const std::size_t values = std::size_t(seconds * 7.9);

    std::mt19937 rng(42);
    FlatFingerprints prints;
    for (int f = 0; f < files; ++f) {
        std::vector<std::uint32_t> v;
        if (f % 4 == 3) {
            // A re-encode of an earlier file, trimmed by up to 10 s.
            const auto& src = prints.values[std::size_t(f - 1)];
            v.assign(src.begin() + std::ptrdiff_t(rng() % 79), src.end());
            for (auto& x : v)
                if (rng() % 3 == 0)
                    x ^= 1u << (rng() % 32);
        } else {
            v.resize(values);
            for (auto& x : v)
                x = rng();
        }
        prints.values.push_back(std::move(v));
    }
    QList<CandidatePair> pairs;
    for (qsizetype i = 0; i < files; ++i)
        for (qsizetype j = i + 1; j < files; ++j)
            pairs.append({i, j});

    std::vector<double> fast, single;
    const auto t0 = Clock::now();
    scorePairs(prints, pairs, lag, threads, fast, {}, {});
    const double fastSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const auto ts = Clock::now();
    scorePairs(prints, pairs, lag, 1, single, {}, {});
    const double singleSeconds = std::chrono::duration<double>(Clock::now() - ts).count();

    // The scalar loop is slow: it scores a sample of the pairs, spread over the list.
    const std::size_t sampleStep = std::max<std::size_t>(1, std::size_t(pairs.size()) / 400);
    std::size_t sampled = 0, mismatches = 0;
    const auto t1 = Clock::now();
    for (std::size_t k = 0; k < std::size_t(pairs.size()); k += sampleStep) {
        const double s = scalarSimilarity(prints.values[std::size_t(pairs[qsizetype(k)].first)],
                                          prints.values[std::size_t(pairs[qsizetype(k)].second)], lag);
        ++sampled;
        if (s != fast[k] || s != single[k])
            ++mismatches;
    }
    const double scalarSeconds = std::chrono::duration<double>(Clock::now() - t1).count();

    const double fastRate = double(pairs.size()) / fastSeconds;
    const double scalarRate = double(sampled) / scalarSeconds;
    std::printf("fingerprints: %d of %zu values (%d s), lag %d, kernel %s, threads %d\n", files, values,
                seconds, lag, differingBitsKernel(), threads);
    std::printf("engine: %lld pairs in %.3f s = %.0f pairs/s\n", (long long)pairs.size(), fastSeconds,
                fastRate);
    std::printf("engine, one thread: %.3f s = %.0f pairs/s\n", singleSeconds,
                double(pairs.size()) / singleSeconds);
    std::printf(
        "scalar (__builtin_popcount per value, every shift in full, one thread): %zu pairs in %.3f s = "
        "%.1f pairs/s\n",
        sampled, scalarSeconds, scalarRate);
    std::printf("speed-up: %.1fx; scores compared: %zu, differing: %zu\n", fastRate / scalarRate, sampled,
                mismatches);
    // 1,000 files of 10 minutes: 499,500 pairs.
    std::printf("projected 1,000 files of 10 min: %.0f s\n",
                499500.0 / fastRate * (600.0 * 7.9) / double(values));
    return mismatches == 0 ? 0 : 1;
}

/*
 * Checks the audio similarity functions in two ways: against small hand-made fingerprints with
 * known scores, and against random ones whose expected result comes from a slower, simpler
 * computation. The alignment search is compared with a literal scalar formula, the bit-counting
 * kernels with a per-value popcount, and threaded scoring with a single-threaded run. Each test
 * that needs random data seeds its own generator with a fixed number, so tests share no state and
 * failures repeat. Within a test the generator is passed by reference, so adding or reordering
 * draws changes all inputs built after that point.
 */
#include "audio/AudioSimilarity.h"
#include "audio/AudioMatchEngine.h"
#include "audio/ScalarSimilarity.h"

#include <gtest/gtest.h>
#include <random>

using namespace vizeru;

namespace {

// Takes the lists by value so that each can be moved into its chunk. An empty outer list gives a
// result with no chunks, while {{}, {}} gives two chunks without values; both still carry the ok
// status, so tests can tell the two shapes apart.
AudioFingerprintResult resultOf(std::vector<std::vector<std::uint32_t>> chunks)
{
    AudioFingerprintResult r;
    r.status = AudioFingerprintStatus::ok;
    double t = 0;
    for (auto& c : chunks) {
        r.chunks.append(AudioChunk{t, 1, std::move(c)});
        t += 1;
    }
    return r;
}

std::vector<std::uint32_t> randomPrint(std::mt19937& rng, std::size_t n)
{
    std::vector<std::uint32_t> v(n);
    for (auto& x : v)
        x = rng();
    return v;
}

// A copy with about one bit in `rate` flipped, shifted by `shift` values (positive: values
// dropped from the front, as a trim does).
std::vector<std::uint32_t> degraded(std::mt19937& rng, const std::vector<std::uint32_t>& v, int rate,
                                    int shift)
{
    // With a shift of 5, 300 values become 295. A negative shift copies everything here, and the
    // next step puts filler in front, so -5 gives 305.
    std::vector<std::uint32_t> out(v.begin() + std::max(shift, 0), v.end());
    if (shift < 0)
        out.insert(out.begin(), std::size_t(-shift), 0x5a5a5a5au);
    // Runs after the filler is inserted, so filler values get flipped bits too. One number is
    // drawn per bit: at rate 40 a value loses about 32 / 40 = 0.8 bits, which leaves an expected
    // similarity near 0.975.
    for (auto& x : out)
        for (int bit = 0; bit < 32; ++bit)
            if (rng() % std::uint32_t(rate) == 0)
                x ^= 1u << bit;
    return out;
}

} // namespace

TEST(AudioSimilarity, EdgeCases)
{
    // Nine values is the shortest length that scores at all; the case with eight pins the other
    // side of that limit.
    const std::vector<std::uint32_t> nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case
    {
        const char* name;
        AudioFingerprintResult a;
        AudioFingerprintResult b;
        double expected;
    };
    // Expected scores are compared without tolerance, which works because 0, 0.5 and 1 are exact
    // in a double. The all-equal prints give the same score at every shift, so the alignment
    // search cannot alter their result.
    const Case cases[] = {
        {"identical, 9 values", resultOf({nine}), resultOf({nine}), 1.0},
        {"same values split into other chunks", resultOf({{1, 2, 3, 4}, {5, 6, 7, 8, 9}}), resultOf({nine}),
         1.0},
        {"8 values are too few", resultOf({{1, 2, 3, 4, 5, 6, 7, 8}}), resultOf({{1, 2, 3, 4, 5, 6, 7, 8}}),
         0.0},
        {"one side empty", resultOf({}), resultOf({nine}), 0.0},
        {"chunks without values", resultOf({{}, {}}), resultOf({nine}), 0.0},
        {"every bit differs", resultOf({std::vector<std::uint32_t>(9, 0)}),
         resultOf({std::vector<std::uint32_t>(9, 0xffffffffu)}), 0.0},
        // 16 of 32 bits differ in every value: exactly one half.
        {"half the bits", resultOf({std::vector<std::uint32_t>(12, 0)}),
         resultOf({std::vector<std::uint32_t>(12, 0x0000ffffu)}), 0.5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(audioSimilarity(c.a, c.b, 200), c.expected) << c.name;
}

TEST(AudioSimilarity, AlignmentFindsAShiftedCopyWithinTheLag)
{
    std::mt19937 rng(7);
    const auto base = randomPrint(rng, 400);
    // Leaves 370 values, and a quarter of that is 92, so the cap tested further down does not
    // interfere with lags 20 and 30.
    const std::vector<std::uint32_t> shifted(base.begin() + 30, base.end());
    // Lag 30 reaches the copy; lag 20 does not (random values agree on about half the bits).
    EXPECT_EQ(alignedSimilarity(base.data(), base.size(), shifted.data(), shifted.size(), 30), 1.0);
    EXPECT_LT(alignedSimilarity(base.data(), base.size(), shifted.data(), shifted.size(), 20), 0.6);
    // The lag is capped at a quarter of the shorter print: 40 values of 160 are out of reach.
    const std::vector<std::uint32_t> shortCopy(base.begin() + 41, base.begin() + 201);
    // The copy starts at 41, one step beyond the cap of 160 / 4 = 40, so even a requested lag of
    // 400 does not reach it.
    EXPECT_LT(alignedSimilarity(base.data(), base.size(), shortCopy.data(), shortCopy.size(), 400), 0.6);
    // Starting at 40 sits exactly on the cap, which shows that the limit is inclusive.
    const std::vector<std::uint32_t> reachable(base.begin() + 40, base.begin() + 200);
    EXPECT_EQ(alignedSimilarity(base.data(), base.size(), reachable.data(), reachable.size(), 400), 1.0);
}

TEST(AudioSimilarity, FastScoresEqualTheLiteralFormulaBitForBit)
{
    std::mt19937 rng(2024);
    int compared = 0;
    // The round number modulo 4 picks how b is derived, so each of the four shapes gets 15 rounds.
    for (int round = 0; round < 60; ++round) {
        const std::size_t n = 9 + rng() % 3000;
        const auto a = randomPrint(rng, n);
        std::vector<std::uint32_t> b;
        switch (round % 4) {
        case 0:
            b = randomPrint(rng, 9 + rng() % 3000); // unrelated
            break;
        case 1:
            b = degraded(rng, a, 12, int(rng() % 60)); // re-encode and trim
            break;
        case 2:
            b = degraded(rng, a, 40, -int(rng() % 60)); // a longer intro
            break;
        default:
            // A prefix of n / 2 + 5 values stays inside a only because n is at least 9: for n = 9
            // it is 4 + 5 = 9. Lowering the minimum length above would read past the end.
            b = std::vector<std::uint32_t>(a.begin(), a.begin() + std::ptrdiff_t(n / 2 + 5));
            break;
        }
        for (int lag : {0, 1, 50, 200, 400}) {
            const double fast = alignedSimilarity(a.data(), a.size(), b.data(), b.size(), lag);
            const double literal = scalarSimilarity(a, b, lag);
            // No tolerance is allowed: a fast path that rounds differently from the scalar formula
            // fails here.
            EXPECT_EQ(fast, literal) << "round " << round << " lag " << lag;
            ++compared;
        }
    }
    // 60 rounds times 5 lags; this notices if the loops are changed so that fewer comparisons run.
    EXPECT_EQ(compared, 300);
}

TEST(AudioSimilarity, EveryKernelCountsLikeThePortableOne)
{
    std::mt19937 rng(99);
    const auto a = randomPrint(rng, 1200);
    const auto b = randomPrint(rng, 1200);
    // Every length around the vector widths, from unaligned starts.
    for (std::size_t offset : {0u, 1u, 3u})
        for (std::size_t n = 0; n <= 300; ++n) {
            // The reference counts one value at a time and both functions are checked against it,
            // not against each other, so an error they had in common would still show. For n = 0
            // the count must be 0.
            std::uint64_t expected = 0;
            for (std::size_t k = 0; k < n; ++k)
                expected += std::uint64_t(__builtin_popcount(a[offset + k] ^ b[offset + k]));
            ASSERT_EQ(differingBits(a.data() + offset, b.data() + offset, n), expected)
                << differingBitsKernel() << " n=" << n;
            ASSERT_EQ(differingBitsPortable(a.data() + offset, b.data() + offset, n), expected) << n;
        }
}

TEST(AudioSimilarity, ConstantFingerprints)
{
    struct Case
    {
        const char* name;
        AudioFingerprintResult r;
        bool constant;
    };
    // Sameness is judged across chunk borders, not per chunk, and a print without any value does
    // not count as constant.
    const Case cases[] = {
        {"one value repeated over chunks", resultOf({{5, 5}, {5}}), true},
        {"a single value", resultOf({{9}}), true},
        {"no values", resultOf({{}, {}}), false},
        {"no chunks", resultOf({}), false},
        {"one differing value in a later chunk", resultOf({{5, 5}, {5, 6}}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isConstantFingerprint(c.r), c.constant) << c.name;
}

TEST(AudioSimilarity, ParallelScoringKeepsListOrderAndStopsOnAPrefix)
{
    std::mt19937 rng(5);
    FlatFingerprints prints;
    // Print 7 is left empty on purpose, so 39 of the 780 pairs have a side that cannot be scored.
    for (int i = 0; i < 40; ++i)
        prints.values.push_back(i == 7 ? std::vector<std::uint32_t>{} : randomPrint(rng, 300 + rng() % 200));
    QList<CandidatePair> pairs;
    for (qsizetype i = 0; i < 40; ++i)
        for (qsizetype j = i + 1; j < 40; ++j)
            pairs.append({i, j});

    std::vector<double> single, many;
    ASSERT_EQ(scorePairs(prints, pairs, 100, 1, single, {}, {}), std::size_t(pairs.size()));
    std::size_t lastProgress = 0;
    ASSERT_EQ(scorePairs(prints, pairs, 100, 4, many, {},
                         [&](std::size_t done) {
                             // Progress may repeat a number but must not go back. lastProgress is
                             // a plain variable, so this relies on progress calls not overlapping.
                             EXPECT_GE(done, lastProgress);
                             lastProgress = done;
                         }),
              std::size_t(pairs.size()));
    EXPECT_EQ(single, many);
    for (qsizetype k = 0; k < pairs.size(); ++k) {
        const auto& a = prints.values[std::size_t(pairs[k].first)];
        const auto& b = prints.values[std::size_t(pairs[k].second)];
        // The conditional binds looser than ||, so either empty side selects -1.0. That marker
        // keeps "no fingerprint" distinct from a real score of 0.
        EXPECT_EQ(many[std::size_t(k)], a.empty() || b.empty() ? -1.0 : scalarSimilarity(a, b, 100)) << k;
    }

    // A stop after some pairs: what was scored is a prefix, the rest untouched.
    std::atomic<int> asked{0};
    std::vector<double> stopped;
    // The first ten calls answer false and every later one true. The counter is atomic because
    // worker threads may ask at the same time. How many pairs are scored by then is not fixed, so
    // only "fewer than all" is checked.
    const std::size_t done = scorePairs(prints, pairs, 100, 3, stopped, [&] { return ++asked > 10; }, {});
    EXPECT_LT(done, std::size_t(pairs.size()));
    for (std::size_t k = 0; k < done; ++k)
        EXPECT_EQ(stopped[k], single[k]);
}

TEST(AudioSimilarity, SteadyStretchesCarryNoWeight)
{
    std::mt19937 rng(11);
    const std::uint32_t hum = 627964279u; // fpcalc's value for silence
    // Takes the sound by value and returns the extended copy, so soundA stays intact for the
    // second case.
    auto withSteady = [&](std::vector<std::uint32_t> sound, std::size_t steady, std::uint32_t value) {
        sound.insert(sound.end(), steady, value);
        return sound;
    };
    const std::vector<std::uint32_t> soundA = randomPrint(rng, 40);
    const std::vector<std::uint32_t> soundB = randomPrint(rng, 40);
    struct Case
    {
        const char* name;
        std::vector<std::uint32_t> a;
        std::vector<std::uint32_t> b;
        // Lower bound for the score that does count steady values. In the first case 200 of 240
        // values are equal and the other 40 agree on about half their bits, giving roughly 220 /
        // 240 = 0.92. In the rows below, the upper informative bound comes before the lower one.
        double plainAtLeast;
        double informativeAtMost; // and at least informativeAtLeast
        double informativeAtLeast;
    };
    const Case cases[] = {
        {"different sounds followed by the same long silence", withSteady(soundA, 200, hum),
         withSteady(soundB, 200, hum), 0.9, 0.65, 0.3},
        {"the same sound, one copy slightly degraded, with the silence", withSteady(soundA, 200, hum),
         withSteady(degraded(rng, soundA, 40, 0), 200, hum), 0.95, 1.0, 0.9},
        {"silence against a steady tone of another value: only steady positions, nothing counts",
         std::vector<std::uint32_t>(100, hum), std::vector<std::uint32_t>(100, 692189559u), 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The marks run parallel to the values, one per value, and must be computed from the same
        // vector that is passed with them.
        const auto sa = steadyValues(c.a);
        const auto sb = steadyValues(c.b);
        EXPECT_GE(alignedSimilarity(c.a.data(), c.a.size(), c.b.data(), c.b.size(), 50), c.plainAtLeast);
        const AlignedMatch m =
            informativeSimilarity(c.a.data(), sa.data(), c.a.size(), c.b.data(), sb.data(), c.b.size(), 50);
        EXPECT_LE(m.similarity, c.informativeAtMost);
        EXPECT_GE(m.similarity, c.informativeAtLeast);
    }

    // Steady marks: a value equal to a neighbour; only the others count as information.
    const std::vector<std::uint32_t> v{1, 2, 2, 3, 4, 4, 4, 5};
    // Both neighbours are looked at, so the first 2 and the first 4 are marked as well; 1, 3 and 5
    // remain as the three informative values.
    EXPECT_EQ(steadyValues(v), (std::vector<std::uint8_t>{0, 1, 1, 0, 1, 1, 1, 0}));
    EXPECT_EQ(informativeValueCount(steadyValues(v)), 3u);
    EXPECT_EQ(informativeValueCount(steadyValues({})), 0u);

    // Without steady values the score is the plain one, at the shift that gives it.
    for (int round = 0; round < 20; ++round) {
        const auto a = randomPrint(rng, 150 + rng() % 100);
        const auto b = round % 2 ? degraded(rng, a, 20, int(rng() % 30) - 15) : randomPrint(rng, 200);
        const auto sa = steadyValues(a), sb = steadyValues(b);
        // Guards the premise for a: two equal neighbours would be marked steady and taken out of
        // the score.
        ASSERT_EQ(informativeValueCount(sa), a.size());
        const AlignedMatch m =
            informativeSimilarity(a.data(), sa.data(), a.size(), b.data(), sb.data(), b.size(), 60);
        EXPECT_EQ(m.similarity, scalarSimilarity(a, b, 60)) << round;
        // Follows from the lag cap: shifting by at most a quarter of the shorter print leaves at
        // least three quarters overlapping. For 160 values that is 120.
        EXPECT_GE(m.overlap, std::min(a.size(), b.size()) * 3 / 4) << round;
    }
}

TEST(AudioSimilarity, JudgingConfirmsOnlyPairsAboveTheThreshold)
{
    std::mt19937 rng(3);
    const std::uint32_t hum = 627964279u;
    FlatFingerprints prints;
    std::vector<std::uint32_t> song = randomPrint(rng, 300);
    // The order of the add calls fixes the indices used in the pair list below, so a new print
    // belongs at the end.
    prints.add(song);                                                         // 0
    prints.add(degraded(rng, song, 40, 5));                                   // 1: a trimmed copy
    prints.add(std::vector<std::uint32_t>(song.begin(), song.begin() + 100)); // 2: an excerpt
    std::vector<std::uint32_t> quiet1 = randomPrint(rng, 30), quiet2 = randomPrint(rng, 30);
    quiet1.insert(quiet1.end(), 270, hum);
    quiet2.insert(quiet2.end(), 270, hum);
    prints.add(quiet1); // 3
    prints.add(quiet2); // 4: different sound, the same silence
    prints.add({});     // 5: no fingerprint
    const QList<CandidatePair> pairs{{0, 1}, {0, 2}, {3, 4}, {0, 5}, {0, 3}};
    std::vector<PairScore> single, many;
    ASSERT_EQ(judgePairs(prints, pairs, 100, 0.8, 1, single, {}, {}), std::size_t(pairs.size()));
    ASSERT_EQ(judgePairs(prints, pairs, 100, 0.8, 3, many, {}, {}), std::size_t(pairs.size()));
    EXPECT_EQ(single, many);
    EXPECT_GE(single[0].similarity, 0.9);
    // Dropping 5 values from the front leaves 295 that overlap the song's 300.
    EXPECT_NEAR(single[0].coverage, 295.0 / 300.0, 1e-9);
    EXPECT_GE(single[1].similarity, 0.99) << "an excerpt matches well";
    EXPECT_NEAR(single[1].coverage, 100.0 / 300.0, 1e-9) << "but covers a third";
    EXPECT_LT(single[2].similarity, 0.7) << "silence alike, sound not";
    // A pair with an empty side keeps its slot with a default score and is still included in the
    // returned count, so results stay parallel to the pair list.
    EXPECT_EQ(single[3], PairScore{}) << "a side without fingerprint";
    EXPECT_LT(single[4].similarity, 0.8);
    // Coverage is filled in only for pairs that reach the 0.8 passed above; this pair scores below
    // it, so the field keeps exactly 0.
    EXPECT_EQ(single[4].coverage, 0.0) << "not confirmed, so not measured";
}

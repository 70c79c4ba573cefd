// Frame features, kernel accumulation and the two scores, checked against the reference hashes
// of the sample videos and against a direct evaluation of the level-2 formula.

#include "Level1.h"
#include "Level2Scorer.h"
#include "PdqfFeature.h"
#include "SyntheticTmk.h"
#include "TmkAccumulator.h"
#include "TmkFile.h"
#include "TmkTestSupport.h"
#include "TmkWeights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace tmk {
namespace {

// Checks the path from RGB frame to match score one stage at a time. PdqfFeature turns luma into a
// feature vector, TmkAccumulator sums those vectors into an average and into cosine and sine
// vectors for each period and weight index, and level1Score and Level2Scorer compare the results
// of two videos. Expected values come from stored sample hashes, from synthetic features whose
// answer is known in advance, and from a slow direct evaluation of the level-2 kernel. Random
// inputs use fixed seeds, so a failure can be repeated.
const std::vector<std::string> kSampleHashes = {"chair-19-sd-bar",
                                                "chair-20-sd-bar",
                                                "chair-22-sd-grey-bar",
                                                "chair-22-sd-sepia-bar",
                                                "chair-22-with-large-logo-bar",
                                                "chair-22-with-small-logo-bar",
                                                "chair-orig-22-fhd-no-bar",
                                                "chair-orig-22-hd-no-bar",
                                                "chair-orig-22-sd-bar",
                                                "doorknob-hd-no-bar",
                                                "pattern-hd-no-bar",
                                                "pattern-longer-no-bar",
                                                "pattern-sd-grey-bar",
                                                "pattern-sd-with-large-logo-bar",
                                                "pattern-sd-with-small-logo-bar"};

TmkFeatures sample(const std::string& name)
{
    return readTmkFeatures(test::sampleHash(name));
}

TEST(KernelWeights, MatchBesselValuesAndTheReferenceTable)
{
    const auto& a = kernelWeights();
    EXPECT_NEAR(a[0], 0.0708042, 1e-7);
    EXPECT_NEAR(a[1], 0.1393779, 1e-7);
    // Compared as a ratio, because the value is smaller than the absolute tolerance of 1e-7 used
    // above and even zero would pass such a check.
    EXPECT_NEAR(a[31] / 9.19e-8, 1.0, 1e-3);
    std::array<float, kWeightCount> asFloat;
    for (int j = 0; j < kWeightCount; ++j)
        asFloat[j] = float(a[j]);
    EXPECT_NEAR(kernelNormaliser(asFloat), 1.9291957, 1e-6);
    // Every reference hash carries the tabulated weights of the original implementation.
    for (const auto& name : kSampleHashes) {
        const TmkSummary s = readTmkSummary(test::sampleHash(name));
        for (int j = 0; j < kWeightCount; ++j)
            EXPECT_NEAR(s.weights[j] / a[j], 1.0, 1e-6) << name << " weight " << j;
    }
}

TEST(PdqfFeature, LumaUsesRec601WeightsWithoutRounding)
{
    struct Case
    {
        // Expected luma keeps its fraction: 10, 20, 30 gives 0.299 * 10 + 0.587 * 20 + 0.114 * 30
        // = 18.15, which an implementation rounding to whole levels would miss.
        uint8_t r, g, b;
        float luma;
    };
    const Case cases[] = {{255, 0, 0, 76.245f}, {0, 255, 0, 149.685f},   {0, 0, 255, 29.07f},
                          {10, 20, 30, 18.15f}, {255, 255, 255, 255.0f}, {0, 0, 0, 0.0f}};
    std::vector<uint8_t> rgb(kFrameBytes);
    // The last of the six cases lands on pixel 5 * 613 = 3065, so more cases or a larger stride
    // must still stay below kFramePixels; these writes are not range checked.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Each case fills one pixel, at a different place, so that the pixel order is checked too.
        rgb[3 * (i * 613)] = cases[i].r;
        rgb[3 * (i * 613) + 1] = cases[i].g;
        rgb[3 * (i * 613) + 2] = cases[i].b;
    }
    std::vector<float> luma(kFramePixels);
    PdqfFeature::lumaFromRgb(rgb.data(), luma.data());
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_NEAR(luma[i * 613], cases[i].luma, 1e-4) << i;
}

// A luma plane made of one DCT basis image lands on exactly one output, at 16 * row + column.
TEST(PdqfFeature, BasisImageGivesOneCoefficient)
{
    const PdqfFeature pdqf;
    // The pairs (3, 7) and (7, 3) tell rows from columns: they must land on outputs 16 * 3 + 7 =
    // 55 and 16 * 7 + 3 = 115, so a transposed transform fails. The corners cover the first and
    // last outputs, 0 and 255.
    const std::pair<int, int> cases[] = {{0, 0}, {0, 15}, {15, 0}, {3, 7}, {7, 3}, {15, 15}};
    for (const auto& [u, v] : cases) {
        std::vector<float> luma(kFramePixels);
        // The outer product of two DCT rows, scaled by 500. Getting exactly 500 back at one output
        // and 0 elsewhere requires the rows to be orthonormal.
        for (int r = 0; r < kFrameSide; ++r)
            for (int c = 0; c < kFrameSide; ++c)
                luma[r * kFrameSide + c] = 500.0f * pdqf.dct(u, r) * pdqf.dct(v, c);
        std::vector<float> out(kFeatureDim);
        pdqf.compute(luma.data(), out.data());
        for (int k = 0; k < kFeatureDim; ++k)
            EXPECT_NEAR(out[k], k == 16 * u + v ? 500.0f : 0.0f, 1e-3)
                << "basis " << u << "," << v << " at " << k;
    }
}

// Holds only if the constant basis function is left out of the transform, so that each row used
// sums to zero. Output 0 therefore belongs to the first varying basis function, not to the mean
// brightness.
TEST(PdqfFeature, ConstantFramesCarryNoFeature)
{
    const PdqfFeature pdqf;
    for (float level : {0.0f, 128.0f, 255.0f}) {
        std::vector<float> luma(kFramePixels, level);
        std::vector<float> out(kFeatureDim);
        pdqf.compute(luma.data(), out.data());
        for (float v : out)
            EXPECT_NEAR(v, 0.0f, 1e-3f) << level;
    }
}

// Advances the caller's generator, so successive calls give different frames. The values are
// deliberately not normalised.
std::vector<float> randomFrame(std::mt19937_64& rng)
{
    std::normal_distribution<float> g(0.0f, 50.0f);
    std::vector<float> f(kFeatureDim);
    for (float& v : f)
        v = g(rng);
    return f;
}

// Squared length of one feature vector, summed in double; v must point to kFeatureDim floats.
double norm2(const float* v)
{
    double s = 0.0;
    for (int k = 0; k < kFeatureDim; ++k)
        s += double(v[k]) * v[k];
    return s;
}

TEST(TmkAccumulator, WithoutFramesEverythingIsZero)
{
    const TmkFeatures f = TmkAccumulator().finish();
    EXPECT_EQ(f.summary.frameCount, 0);
    EXPECT_EQ(norm2(f.summary.average.data()), 0.0);
    for (std::size_t k = 0; k < kTrigFeatureCount; ++k) {
        // A fatal assertion, so one wrong entry ends the test instead of reporting every element
        // of the large arrays.
        ASSERT_EQ(f.cosines[k], 0.0f);
        ASSERT_EQ(f.sines[k], 0.0f);
    }
    // Exact comparison also rules out NaN, which a division by the zero length of an empty average
    // would produce.
    EXPECT_EQ(level1Score(f.summary, f.summary), 0.0);
    EXPECT_EQ(Level2Scorer().score(f, f), 0.0);
}

TEST(TmkAccumulator, AverageIsTheMeanAndEachVectorHasLengthSqrtWeight)
{
    std::mt19937_64 rng(5);
    TmkAccumulator acc;
    std::vector<double> sum(kFeatureDim);
    for (int t = 0; t < 37; ++t) {
        const auto frame = randomFrame(rng);
        for (int k = 0; k < kFeatureDim; ++k)
            sum[k] += frame[k];
        acc.addFrame(frame.data());
    }
    const TmkFeatures f = acc.finish();
    EXPECT_EQ(f.summary.frameCount, 37);
    EXPECT_EQ(f.summary.periods, kPeriods);
    EXPECT_EQ(f.summary.framesPerSecond, 15);
    // The average is taken over the raw frames, so a frame with large values counts for more here,
    // unlike in the cosine and sine vectors, where magnitude drops out.
    for (int k = 0; k < kFeatureDim; ++k)
        EXPECT_NEAR(f.summary.average[k], sum[k] / 37.0, 1e-4);
    const auto& a = kernelWeights();
    for (int p = 0; p < kPeriodCount; ++p) {
        // At j = 0 the angle is zero for every frame: the cosine vector is a plain sum scaled to
        // squared length a[0], and the sine vector is exactly zero.
        EXPECT_NEAR(norm2(f.cosine(p, 0)), a[0], 1e-6);
        EXPECT_EQ(norm2(f.sine(p, 0)), 0.0);
        for (int j = 1; j < kWeightCount; ++j) {
            // Checked relative to a[j], since the last weights are near 1e-7 and an absolute
            // tolerance would accept an empty vector.
            EXPECT_NEAR(norm2(f.cosine(p, j)) / a[j], 1.0, 1e-5) << p << "," << j;
            EXPECT_NEAR(norm2(f.sine(p, j)) / a[j], 1.0, 1e-5) << p << "," << j;
        }
    }
}

// Two textured frames with orthogonal features, at t = 0 and t = t2 (black frames between them
// only move the clock): the t2 component of every cosine vector, relative to the t = 0 one, is
// cos(2 pi j t2 / T), and the sine vectors hold the t2 frame alone with the sign of the sine.
TEST(TmkAccumulator, EachFrameEntersWithThePhaseOfItsTime)
{
    const std::vector<float> black(kFeatureDim, 0.0f);
    for (int t2 : {1, 700, 14700}) {
        std::vector<float> first(kFeatureDim, 0.0f), second(kFeatureDim, 0.0f);
        first[0] = 40.0f;
        second[1] = 90.0f; // magnitudes drop out: frames are normalised first
        TmkAccumulator acc;
        acc.addFrame(first.data());
        for (int t = 1; t < t2; ++t)
            acc.addFrame(black.data());
        acc.addFrame(second.data());
        const TmkFeatures f = acc.finish();
        for (int p = 0; p < kPeriodCount; ++p) {
            for (int j = 1; j < kWeightCount; ++j) {
                const double angle = 2.0 * std::numbers::pi * j * t2 / kPeriods[p];
                const float* c = f.cosine(p, j);
                const float* sn = f.sine(p, j);
                // Dividing by c[0] cancels the scale that finish() gives the whole vector. The t =
                // 0 frame has cosine 1, so c[0] is not zero.
                EXPECT_NEAR(c[1] / c[0], std::cos(angle), 1e-4) << t2 << " " << p << " " << j;
                EXPECT_EQ(sn[0], 0.0f);
                // Where the sine is almost zero, round-off decides its sign, so those combinations
                // are skipped.
                if (std::fabs(std::sin(angle)) > 1e-3) {
                    EXPECT_EQ(sn[1] > 0, std::sin(angle) > 0) << t2 << " " << p << " " << j;
                }
            }
        }
    }
}

// Random features, made exactly orthogonal within each (cosine, sine) pair so that a phase
// rotation keeps every length.
TmkFeatures orthogonalRandomFeatures(std::mt19937_64& rng)
{
    TmkFeatures f = synthetic::randomFeatures(rng);
    const auto& a = kernelWeights();
    for (int p = 0; p < kPeriodCount; ++p) {
        for (int j = 1; j < kWeightCount; ++j) {
            const float* c = f.cosine(p, j);
            // offset(p, j) gives the start of the same vector in both the cosine and the sine
            // array.
            float* s = f.sines.data() + TmkFeatures::offset(p, j);
            double cs = 0.0;
            for (int k = 0; k < kFeatureDim; ++k)
                cs += double(c[k]) * s[k];
            // Removes from s its projection on c. Dividing by a[j] is right only because c has
            // squared length a[j]; features with other lengths would not come out orthogonal.
            for (int k = 0; k < kFeatureDim; ++k)
                s[k] = float(s[k] - cs / a[j] * c[k]);
            // Removing the projection shortens s, so it is stretched back to squared length a[j].
            const double scale = std::sqrt(a[j] / norm2(s));
            for (int k = 0; k < kFeatureDim; ++k)
                s[k] = float(s[k] * scale);
        }
    }
    return f;
}

// The features of the same video shifted by `shift` frames in every period.
TmkFeatures shifted(const TmkFeatures& f, int shift)
{
    // The copy keeps the summary and the j = 0 vectors, which a shift leaves unchanged because
    // their angle is zero.
    TmkFeatures g = f;
    for (int p = 0; p < kPeriodCount; ++p) {
        for (int j = 1; j < kWeightCount; ++j) {
            // Whole turns are dropped in integers first, which keeps the angle within one turn and
            // its cosine and sine precise.
            const double phi =
                2.0 * std::numbers::pi * double((int64_t(j) * shift) % kPeriods[p]) / kPeriods[p];
            const float* c = f.cosine(p, j);
            const float* s = f.sine(p, j);
            float* gc = g.cosines.data() + TmkFeatures::offset(p, j);
            float* gs = g.sines.data() + TmkFeatures::offset(p, j);
            for (int k = 0; k < kFeatureDim; ++k) {
                // Angle addition: cos(x + phi) and sin(x + phi) from the old pair. Reading from f
                // and writing to g matters, since the second line still needs the unrotated c[k].
                gc[k] = float(std::cos(phi) * c[k] - std::sin(phi) * s[k]);
                gs[k] = float(std::sin(phi) * c[k] + std::cos(phi) * s[k]);
            }
        }
    }
    return g;
}

// Offsets in the first block, across block edges, in the last (partial) block of a period.
TEST(Scores, ShiftedCopyPeaksAtItsShiftWithFullScore)
{
    std::mt19937_64 rng(4);
    const TmkFeatures a = orthogonalRandomFeatures(rng);
    const Level2Scorer scorer;
    for (int shift : {0, 1, 127, 128, 129, 2730, 2731, 4000, 14652}) {
        const TmkFeatures b = shifted(a, shift);
        const auto forward = scorer.peaks(a, b);
        const auto backward = scorer.peaks(b, a);
        for (int p = 0; p < kPeriodCount; ++p) {
            const int32_t period = kPeriods[p];
            EXPECT_NEAR(forward[p].score, 1.0, 1e-5) << "shift " << shift << " period " << period;
            // The peak is the offset that undoes the shift, so the two directions mirror each
            // other. With a period of 10 and a shift of 3, forward gives 7 and backward 3. The
            // outer modulo maps a shift by a whole period to 0 instead of the period itself.
            EXPECT_EQ(forward[p].offset, (period - shift % period) % period) << "shift " << shift;
            EXPECT_EQ(backward[p].offset, shift % period) << "shift " << shift;
        }
        EXPECT_NEAR(scorer.score(a, b), 1.0, 1e-5);
    }
}

// Expected scores for two sample hashes: c1 is checked against level1Score and c2 against the
// level-2 score.
struct OraclePair
{
    const char* a;
    const char* b;
    double c1;
    double c2;
};

TEST(Scores, ReferencePairsReproduce)
{
    const OraclePair pairs[] = {{"chair-19-sd-bar", "chair-20-sd-bar", 0.989083, 0.991138},
                                {"pattern-hd-no-bar", "pattern-longer-no-bar", 0.981078, 0.954990}};
    const Level2Scorer scorer;
    for (const auto& p : pairs) {
        const TmkFeatures a = sample(p.a);
        const TmkFeatures b = sample(p.b);
        EXPECT_NEAR(level1Score(a.summary, b.summary), p.c1, 1e-4) << p.a;
        EXPECT_NEAR(scorer.score(a, b), p.c2, 1e-4) << p.a;
        // Both scores are symmetric.
        EXPECT_NEAR(level1Score(b.summary, a.summary), level1Score(a.summary, b.summary), 1e-12);
        // Swapping the videos moves the peak to the mirrored offset, so agreement is only asked to
        // within round-off of the float features.
        EXPECT_NEAR(scorer.score(b, a), scorer.score(a, b), 1e-5);
    }
}

TEST(Scores, ReferencePeaksPerPeriod)
{
    const Level2Scorer scorer;
    const TmkFeatures a = sample("chair-19-sd-bar");
    const TmkFeatures b = sample("chair-20-sd-bar");
    // Offset and score for each period, in the order of kPeriods. The largest score, 0.991138, is
    // also the overall level-2 score expected for this pair in ReferencePairsReproduce.
    const std::array<Level2Scorer::Peak, kPeriodCount> expected{
        {{2706, 0.959301}, {4370, 0.963732}, {9762, 0.984284}, {14651, 0.991138}}};
    const auto forward = scorer.peaks(a, b);
    const auto backward = scorer.peaks(b, a);
    for (int p = 0; p < kPeriodCount; ++p) {
        EXPECT_EQ(forward[p].offset, expected[p].offset) << p;
        EXPECT_NEAR(forward[p].score, expected[p].score, 1e-4) << p;
        // No modulo is needed, as none of the expected offsets is 0.
        EXPECT_EQ(backward[p].offset, kPeriods[p] - expected[p].offset) << p;
    }
}

TEST(Scores, EveryReferenceHashMatchesItself)
{
    const Level2Scorer scorer;
    for (const auto& name : kSampleHashes) {
        const TmkFeatures f = sample(name);
        EXPECT_NEAR(level1Score(f.summary, f.summary), 1.0, 1e-9) << name;
        // At offset 0 each j adds the squared lengths of its cosine and sine vectors, 2 * a[j] in
        // all, and j = 0 adds a[0]; dividing by the normaliser brings that sum to 1.
        EXPECT_NEAR(scorer.score(f, f), 1.0, 1e-5) << name;
    }
}

// Straight from the formula, in double, with cos/sin evaluated at every offset: K(o) / N.
std::vector<double> directKernel(const TmkFeatures& a, const TmkFeatures& b, int p)
{
    const auto dot = [](const float* x, const float* y) {
        double s = 0.0;
        for (int k = 0; k < kFeatureDim; ++k)
            s += double(x[k]) * y[k];
        return s;
    };
    const double cc0 = dot(a.cosine(p, 0), b.cosine(p, 0));
    // Indexed by j directly; entry 0 stays unused because the j = 0 term is cc0.
    std::vector<double> pj(kWeightCount), qj(kWeightCount);
    for (int j = 1; j < kWeightCount; ++j) {
        pj[j] = dot(a.cosine(p, j), b.cosine(p, j)) + dot(a.sine(p, j), b.sine(p, j));
        // The sign of this term fixes the direction of the offset. Exchanging a and b negates it,
        // which mirrors the kernel from o to period - o.
        qj[j] = dot(a.sine(p, j), b.cosine(p, j)) - dot(a.cosine(p, j), b.sine(p, j));
    }
    const int32_t period = kPeriods[p];
    std::vector<double> kernel(period);
    for (int32_t o = 0; o < period; ++o) {
        const double delta = 2.0 * std::numbers::pi * o / period;
        double k = cc0;
        for (int j = 1; j < kWeightCount; ++j)
            k += std::cos(j * delta) * pj[j] + std::sin(j * delta) * qj[j];
        // Only the weights of a are used, so both videos must carry the same weights for the
        // result to be symmetric.
        kernel[o] = k / kernelNormaliser(a.summary.weights);
    }
    return kernel;
}

TEST(Scores, BlockedLevel2AgreesWithTheDirectFormula)
{
    std::mt19937_64 rng(3);
    // Unrelated videos and random features, so agreement is tested away from the easy case of a
    // perfect match.
    const std::vector<std::pair<TmkFeatures, TmkFeatures>> pairs = {
        {sample("chair-19-sd-bar"), sample("doorknob-hd-no-bar")},
        {sample("pattern-sd-grey-bar"), sample("chair-22-sd-sepia-bar")},
        {synthetic::randomFeatures(rng), synthetic::randomFeatures(rng)}};
    const Level2Scorer scorer;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto fast = scorer.peaks(pairs[i].first, pairs[i].second);
        for (int p = 0; p < kPeriodCount; ++p) {
            const auto kernel = directKernel(pairs[i].first, pairs[i].second, p);
            const double best = *std::max_element(kernel.begin(), kernel.end());
            EXPECT_NEAR(fast[p].score, best, 2e-6) << "pair " << i << " period " << p;
            // Broad peaks may tie within round-off; the offset found must be one of the best.
            ASSERT_LT(fast[p].offset, kPeriods[p]);
            // The assertion above has to come first, because it keeps this index below the length
            // of the kernel.
            EXPECT_NEAR(kernel[fast[p].offset], best, 2e-6) << "pair " << i << " period " << p;
        }
    }
}

// A zero average has no direction, and dividing by its length would give NaN. Zero is tried on
// each side and on both, as either length could be the divisor.
TEST(Scores, ZeroAverageScoresZeroNotNaN)
{
    TmkSummary zero;
    const TmkSummary chair = readTmkSummary(test::sampleHash("chair-19-sd-bar"));
    EXPECT_EQ(level1Score(zero, chair), 0.0);
    EXPECT_EQ(level1Score(chair, zero), 0.0);
    EXPECT_EQ(level1Score(zero, zero), 0.0);
}

TEST(Scores, ScorerRejectsOtherPeriods)
{
    std::mt19937_64 rng(1);
    TmkFeatures a = synthetic::randomFeatures(rng);
    TmkFeatures b = a;
    // One changed period is enough: offsets and phases for different periods cannot be compared,
    // so the scorer must throw rather than return a score.
    b.summary.periods[2] += 2;
    EXPECT_THROW(Level2Scorer().score(a, b), TmkError);
    // A scorer built for those periods accepts them.
    EXPECT_NEAR(Level2Scorer(b.summary.periods).score(b, b), 1.0, 1e-5);
}

} // namespace
} // namespace tmk

/*
 * Scores two hashes by finding, for each period, the time offset where their Fourier features
 * agree best. The constructor tabulates coarse angles per block and fine angles within a block,
 * and picks the kernel build. Scoring a period then reduces the features to 63 dot products, lets
 * the kernel scan the offsets with those tables, and normalises the best value. The tables don't
 * change after construction, so one scorer can serve several threads.
 */
#include "Level2Scorer.h"

#include "Level2Kernel.h"
#include "TmkWeights.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tmk {

namespace {

constexpr int kHarmonics = detail::kHarmonics;

double angle(int64_t steps, int32_t period)
{
    // Whole turns are removed in integers before the conversion, which keeps the angle below 2 pi
    // and precise: with a period of 1000, 3937 steps become 937.
    return 2.0 * std::numbers::pi * double(steps % period) / double(period);
}

detail::Dots periodDots(int p, const TmkFeatures& a, const TmkFeatures& b)
{
    detail::Dots d;
    {
        // Harmonic 0 has no sine part, since sin 0 is 0, so one product is enough.
        const float* ca = a.cosine(p, 0);
        const float* cb = b.cosine(p, 0);
        float s = 0.0f;
#pragma omp simd reduction(+ : s)
        for (int k = 0; k < kFeatureDim; ++k)
            s += ca[k] * cb[k];
        d.cc0 = s;
    }
    for (int j = 1; j < kWeightCount; ++j) {
        const float* ca = a.cosine(p, j);
        const float* cb = b.cosine(p, j);
        const float* sa = a.sine(p, j);
        const float* sb = b.sine(p, j);
        // The sums run in float for speed and are widened only when they are combined below.
        float cc = 0.0f, ss = 0.0f, sc = 0.0f, cs = 0.0f;
#pragma omp simd reduction(+ : cc, ss, sc, cs)
        for (int k = 0; k < kFeatureDim; ++k) {
            cc += ca[k] * cb[k];
            ss += sa[k] * sb[k];
            sc += sa[k] * cb[k];
            cs += ca[k] * sb[k];
        }
        d.p[j - 1] = double(cc) + double(ss);
        d.q[j - 1] = double(sc) - double(cs);
    }
    return d;
}

} // namespace

Level2Scorer::Level2Scorer(const std::array<int32_t, kPeriodCount>& periods, Kernel kernel)
    : periods_(periods), avx2_(kernel == Kernel::Automatic && detail::avx2Available())
{
    for (int i = 0; i < kPeriodCount; ++i) {
        PeriodTables& t = tables_[i];
        t.period = periods[i];
        // Rounds up so that the last partial block is covered: a period of 300 gives (300 + 127) /
        // 128 = 2 blocks by plain division of 300, but 3 here.
        t.blocks = (t.period + kBlock - 1) / kBlock;
        t.coarseCos.resize(std::size_t(t.blocks) * kWeightCount);
        t.coarseSin.resize(t.coarseCos.size());
        for (int b = 0; b < t.blocks; ++b) {
            for (int j = 0; j < kWeightCount; ++j) {
                // Widening j first makes the whole product 64-bit, so long periods cannot overflow
                // int.
                const double a = angle(int64_t(j) * b * kBlock, t.period);
                t.coarseCos[std::size_t(b) * kWeightCount + j] = std::cos(a);
                t.coarseSin[std::size_t(b) * kWeightCount + j] = std::sin(a);
            }
        }
        // Fine tables leave out harmonic 0, hence the j - 1 index, while coarse rows keep it and
        // are indexed by j.
        t.fineCos.resize(std::size_t(kHarmonics) * kBlock);
        t.fineSin.resize(t.fineCos.size());
        for (int j = 1; j < kWeightCount; ++j) {
            for (int r = 0; r < kBlock; ++r) {
                const double a = angle(int64_t(j) * r, t.period);
                t.fineCos[std::size_t(j - 1) * kBlock + r] = float(std::cos(a));
                t.fineSin[std::size_t(j - 1) * kBlock + r] = float(std::sin(a));
            }
        }
    }
}

Level2Scorer::Peak Level2Scorer::scorePeriod(int p, const TmkFeatures& a, const TmkFeatures& b) const
{
    const PeriodTables& t = tables_[p];
    // The angle tables fit only the periods they were built from; other periods would give a
    // plausible but wrong offset.
    if (a.summary.periods != periods_ || b.summary.periods != periods_)
        throw TmkError("hash periods differ from the scorer's");
    const detail::PeriodTables tables{t.fineCos.data(),   t.fineSin.data(), t.coarseCos.data(),
                                      t.coarseSin.data(), t.blocks,         t.period};
    const detail::Dots dots = periodDots(p, a, b);
    const detail::BlockScan scan =
        avx2_ ? detail::scanBlocksAvx2(tables, dots) : detail::scanBlocksBaseline(tables, dots);
    return {scan.offset, double(scan.best) / kernelNormaliser(a.summary.weights)};
}

std::array<Level2Scorer::Peak, kPeriodCount> Level2Scorer::peaks(const TmkFeatures& a,
                                                                 const TmkFeatures& b) const
{
    std::array<Peak, kPeriodCount> out;
    for (int p = 0; p < kPeriodCount; ++p)
        out[p] = scorePeriod(p, a, b);
    return out;
}

double Level2Scorer::score(const TmkFeatures& a, const TmkFeatures& b) const
{
    // Starting below every finite value lets a pair whose peaks are all negative keep its true
    // maximum.
    double best = -std::numeric_limits<double>::infinity();
    for (int p = 0; p < kPeriodCount; ++p)
        best = std::max(best, scorePeriod(p, a, b).score);
    return best;
}

} // namespace tmk

#include "Level2Scorer.h"

#include "TmkWeights.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tmk {

namespace {

constexpr int kHarmonics = kWeightCount - 1; // j = 1..31
constexpr int kLanes = 16;

double angle(int64_t steps, int32_t period)
{
    return 2.0 * std::numbers::pi * double(steps % period) / double(period);
}

struct Dots
{
    double cc0 = 0.0;
    double p[kHarmonics]; // CC_j + SS_j
    double q[kHarmonics]; // SC_j - CS_j
};

Dots periodDots(int p, const TmkFeatures& a, const TmkFeatures& b)
{
    Dots d;
    {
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

// Adds the 31 harmonics for kLanes consecutive fine offsets. Kept separate and flat so that
// the compiler keeps the accumulators in vector registers.
inline void harmonicsBlock(const float* __restrict fineCos, const float* __restrict fineSin,
                           const float* __restrict p, const float* __restrict q, float k0, int r0,
                           float* __restrict acc)
{
    for (int k = 0; k < kLanes; ++k)
        acc[k] = k0;
    for (int j = 0; j < kHarmonics; ++j) {
        const float pj = p[j];
        const float qj = q[j];
        const float* __restrict c = fineCos + j * Level2Scorer::kBlock + r0;
        const float* __restrict s = fineSin + j * Level2Scorer::kBlock + r0;
        for (int k = 0; k < kLanes; ++k)
            acc[k] += c[k] * pj + s[k] * qj;
    }
}

} // namespace

Level2Scorer::Level2Scorer(const std::array<int32_t, kPeriodCount>& periods) : periods_(periods)
{
    for (int i = 0; i < kPeriodCount; ++i) {
        PeriodTables& t = tables_[i];
        t.period = periods[i];
        t.blocks = (t.period + kBlock - 1) / kBlock;
        t.coarseCos.resize(std::size_t(t.blocks) * kWeightCount);
        t.coarseSin.resize(t.coarseCos.size());
        for (int b = 0; b < t.blocks; ++b) {
            for (int j = 0; j < kWeightCount; ++j) {
                const double a = angle(int64_t(j) * b * kBlock, t.period);
                t.coarseCos[std::size_t(b) * kWeightCount + j] = std::cos(a);
                t.coarseSin[std::size_t(b) * kWeightCount + j] = std::sin(a);
            }
        }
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
    if (a.summary.periods != periods_ || b.summary.periods != periods_)
        throw TmkError("hash periods differ from the scorer's");
    const Dots d = periodDots(p, a, b);
    const float k0 = float(d.cc0);

    float best = -std::numeric_limits<float>::infinity();
    int32_t bestOffset = 0;
    alignas(64) float pr[kHarmonics];
    alignas(64) float qr[kHarmonics];
    alignas(64) float acc[kLanes];
    for (int blk = 0; blk < t.blocks; ++blk) {
        // Rotate the coefficients by the block's base angle: cos(j(u+v)) and sin(j(u+v)) expand
        // into the fine angle v with coefficients mixed by u.
        const double* cu = t.coarseCos.data() + std::size_t(blk) * kWeightCount;
        const double* su = t.coarseSin.data() + std::size_t(blk) * kWeightCount;
        for (int j = 0; j < kHarmonics; ++j) {
            const double c = cu[j + 1];
            const double s = su[j + 1];
            pr[j] = float(c * d.p[j] + s * d.q[j]);
            qr[j] = float(c * d.q[j] - s * d.p[j]);
        }
        const int base = blk * kBlock;
        const int valid = std::min(kBlock, t.period - base);
        for (int r0 = 0; r0 < valid; r0 += kLanes) {
            harmonicsBlock(t.fineCos.data(), t.fineSin.data(), pr, qr, k0, r0, acc);
            const int n = std::min(kLanes, valid - r0);
            for (int k = 0; k < n; ++k) {
                if (acc[k] > best) {
                    best = acc[k];
                    bestOffset = base + r0 + k;
                }
            }
        }
    }
    return {bestOffset, double(best) / kernelNormaliser(a.summary.weights)};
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
    double best = -std::numeric_limits<double>::infinity();
    for (int p = 0; p < kPeriodCount; ++p)
        best = std::max(best, scorePeriod(p, a, b).score);
    return best;
}

} // namespace tmk

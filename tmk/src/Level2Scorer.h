#pragma once

#include "Level2Kernel.h"
#include "TmkTypes.h"

namespace tmk {

// Level-2 score: for every period and every time offset o, the kernel value
//   K(o) = CC_0 + sum_j cos(j d) (CC_j + SS_j) + sin(j d) (SC_j - CS_j),  d = 2 pi o / T,
// maximised over offsets and periods and divided by the normaliser.
//
// Offsets are split as o = q B + r. The coarse angle is folded into the 31 coefficient pairs
// once per block (an exact rotation), which leaves a B-wide inner loop over a small fixed table
// of fine angles: it stays in cache and vectorises, instead of streaming 8 MB of cos/sin tables
// per pair.
class Level2Scorer
{
public:
    static constexpr int kBlock = detail::kBlock;

    struct Peak
    {
        int32_t offset = 0;
        double score = 0.0;
    };

    // Automatic takes the AVX2+FMA build of the inner loop when the CPU has it.
    enum class Kernel
    {
        Automatic,
        Baseline
    };

    explicit Level2Scorer(const std::array<int32_t, kPeriodCount>& periods = kPeriods,
                          Kernel kernel = Kernel::Automatic);

    const std::array<int32_t, kPeriodCount>& periods() const { return periods_; }

    // Both hashes must carry this scorer's periods.
    double score(const TmkFeatures& a, const TmkFeatures& b) const;
    // Best offset and normalised kernel value of each period.
    std::array<Peak, kPeriodCount> peaks(const TmkFeatures& a, const TmkFeatures& b) const;

private:
    struct PeriodTables
    {
        int32_t period = 0;
        int blocks = 0;
        std::vector<double> coarseCos; // [block][j]
        std::vector<double> coarseSin;
        std::vector<float> fineCos; // [j - 1][r], j = 1..31, r < kBlock
        std::vector<float> fineSin;
    };

    Peak scorePeriod(int p, const TmkFeatures& a, const TmkFeatures& b) const;

    std::array<int32_t, kPeriodCount> periods_;
    std::array<PeriodTables, kPeriodCount> tables_;
    bool avx2_ = false;
};

} // namespace tmk

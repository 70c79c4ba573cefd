#pragma once

// The level-2 inner loop, built twice: for the baseline instruction set and, on x86-64, for
// AVX2+FMA (x86-64-v3). The scorer picks one at run time.

#include "TmkTypes.h"

namespace tmk::detail {

inline constexpr int kHarmonics = kWeightCount - 1; // j = 1..31
inline constexpr int kBlock = 128;                  // offsets per block: o = q kBlock + r
inline constexpr int kLanes = 16;                   // offsets scored together

// Dot products of one period: CC_0, P_j = CC_j + SS_j and Q_j = SC_j - CS_j.
struct Dots
{
    double cc0 = 0.0;
    double p[kHarmonics];
    double q[kHarmonics];
};

struct PeriodTables
{
    const float* fineCos;    // [j - 1][r]: cos(2 pi j r / T), r < kBlock
    const float* fineSin;    //
    const double* coarseCos; // [q][j]: cos(2 pi j q kBlock / T), j < 32
    const double* coarseSin; //
    int blocks;
    int32_t period;
};

struct BlockScan
{
    int32_t offset;
    float best; // un-normalised kernel value
};

BlockScan scanBlocksBaseline(const PeriodTables& t, const Dots& d);
BlockScan scanBlocksAvx2(const PeriodTables& t, const Dots& d); // only where avx2Available()
bool avx2Available();

} // namespace tmk::detail

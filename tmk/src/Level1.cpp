/*
 * Turns average features into double-precision unit vectors and compares them by dot product, with
 * an inverse length of 0 marking an average that has no direction.
 */
#include "Level1.h"

#include <algorithm>
#include <cmath>

namespace tmk {

double inverseLength(const float* average)
{
    double norm2 = 0.0;
    for (int k = 0; k < kFeatureDim; ++k)
        norm2 += double(average[k]) * double(average[k]);
    return norm2 == 0.0 ? 0.0 : 1.0 / std::sqrt(norm2);
}

void scaleToUnit(const float* average, double inverseLength, double* out)
{
    // Filling zeros here, rather than multiplying by 0, keeps a NaN or infinite input from leaking
    // into the output.
    if (inverseLength == 0.0) {
        std::fill(out, out + kFeatureDim, 0.0);
        return;
    }
    for (int k = 0; k < kFeatureDim; ++k)
        out[k] = double(average[k]) * inverseLength;
}

UnitVector unitAverage(const TmkSummary& summary)
{
    UnitVector u;
    scaleToUnit(summary.average.data(), inverseLength(summary.average.data()), u.data());
    return u;
}

double level1Dot(const double* a, const double* b)
{
    // The SIMD reduction may regroup the additions, so the last bits can vary with vector width.
    double s = 0.0;
#pragma omp simd reduction(+ : s)
    for (int k = 0; k < kFeatureDim; ++k)
        s += a[k] * b[k];
    return s;
}

double level1Score(const TmkSummary& a, const TmkSummary& b)
{
    return level1Dot(unitAverage(a), unitAverage(b));
}

} // namespace tmk

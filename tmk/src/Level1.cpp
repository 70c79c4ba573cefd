#include "Level1.h"

#include <cmath>

namespace tmk {

UnitVector unitAverage(const TmkSummary& summary)
{
    UnitVector u{};
    double norm2 = 0.0;
    for (int k = 0; k < kFeatureDim; ++k)
        norm2 += double(summary.average[k]) * double(summary.average[k]);
    if (norm2 == 0.0)
        return u;
    const double inv = 1.0 / std::sqrt(norm2);
    for (int k = 0; k < kFeatureDim; ++k)
        u[k] = double(summary.average[k]) * inv;
    return u;
}

double level1Dot(const UnitVector& a, const UnitVector& b)
{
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

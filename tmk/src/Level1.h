#pragma once

#include "TmkTypes.h"

#include <span>

namespace tmk {

using UnitVector = std::array<double, kFeatureDim>;

// 1 / length of an average (kFeatureDim floats), summed in double; 0 for a zero average.
double inverseLength(const float* average);

// average[k] * inverseLength in double: the unit vector level 1 compares. Every level-1 score is
// made from these values, so both query programs print the same digits.
void scaleToUnit(const float* average, double inverseLength, double* out);

// The average scaled to unit length; a zero average stays zero, so that its level-1 score
// against anything is 0 rather than NaN.
UnitVector unitAverage(const TmkSummary& summary);

// Cosine of two unit vectors (their dot product), kFeatureDim doubles each.
double level1Dot(const double* a, const double* b);
inline double level1Dot(const UnitVector& a, const UnitVector& b)
{
    return level1Dot(a.data(), b.data());
}

// Level-1 score: cosine similarity of the two pure averages, 0 when either is zero.
double level1Score(const TmkSummary& a, const TmkSummary& b);

} // namespace tmk

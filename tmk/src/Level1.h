#pragma once

#include "TmkTypes.h"

#include <span>

namespace tmk {

using UnitVector = std::array<double, kFeatureDim>;

// The average scaled to unit length; a zero average stays zero, so that its level-1 score
// against anything is 0 rather than NaN.
UnitVector unitAverage(const TmkSummary& summary);

// Cosine of two unit vectors (their dot product).
double level1Dot(const UnitVector& a, const UnitVector& b);

// Level-1 score: cosine similarity of the two pure averages, 0 when either is zero.
double level1Score(const TmkSummary& a, const TmkSummary& b);

} // namespace tmk

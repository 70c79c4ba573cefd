#pragma once

#include "TmkTypes.h"

namespace tmk {

// The 32 kernel weights a_j of the truncated von Mises kernel with beta = 32:
// a_0 = (I_0(b) - e^-b) / (2 sinh b), a_j = I_j(b) / sinh b.
const std::array<double, kWeightCount>& kernelWeights();

// a_0 + 2 * sum(a_j, j >= 1): the level-2 score of a hash against itself before normalising.
double kernelNormaliser(const std::array<float, kWeightCount>& weights);

} // namespace tmk

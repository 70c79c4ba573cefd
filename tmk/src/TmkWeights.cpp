#include "TmkWeights.h"

#include <cmath>

namespace tmk {

namespace {

constexpr double kBeta = 32.0;

// I_j(beta) / sinh(beta) from the power series sum_k (beta/2)^(2k+j) / (k! (k+j)!), each term
// formed in the log domain so that nothing overflows; for beta = 32 the terms peak near k = 16
// and 120 terms reach double precision.
double besselOverSinh(int j)
{
    const double logHalfBeta = std::log(kBeta / 2.0);
    // log(sinh b) = b + log(1 - e^-2b) - log 2
    const double logSinh = kBeta + std::log1p(-std::exp(-2.0 * kBeta)) - std::log(2.0);
    double sum = 0.0;
    for (int k = 0; k < 120; ++k) {
        const double logTerm = (2.0 * k + j) * logHalfBeta - std::lgamma(k + 1.0) - std::lgamma(k + j + 1.0);
        sum += std::exp(logTerm - logSinh);
    }
    return sum;
}

std::array<double, kWeightCount> computeWeights()
{
    std::array<double, kWeightCount> a{};
    a[0] = (besselOverSinh(0) - std::exp(-kBeta) / std::sinh(kBeta)) / 2.0;
    for (int j = 1; j < kWeightCount; ++j)
        a[j] = besselOverSinh(j);
    return a;
}

} // namespace

const std::array<double, kWeightCount>& kernelWeights()
{
    static const std::array<double, kWeightCount> weights = computeWeights();
    return weights;
}

double kernelNormaliser(const std::array<float, kWeightCount>& weights)
{
    double n = weights[0];
    for (int j = 1; j < kWeightCount; ++j)
        n += 2.0 * weights[j];
    return n;
}

} // namespace tmk

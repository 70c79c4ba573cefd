#pragma once

#include "HashQuery.h"

namespace tmk {

// Level 1 through a FAISS inner-product index over the unit averages, queried by range (radius
// c1) so that every pair above the threshold is found rather than a fixed number of
// neighbours. The index is exhaustive (one BLAS matrix product per batch, no training); the
// size rule of an inverted-file index with floor(sqrt(N)) lists is kept as the program's
// contract, since callers fall back to hash-query on it.
class FaissSearch final : public CandidateSearch
{
public:
    // k-means needs this many points per list to train well (FAISS's own minimum).
    static constexpr std::size_t kMinPointsPerList = 39;

    // nlist = floor(sqrt(points)); training needs kMinPointsPerList points per list.
    static std::size_t listCount(std::size_t points);
    static std::size_t minimumPoints(std::size_t points);

    int refuse(std::size_t haystackCount) override;
    std::vector<std::vector<uint32_t>> search(const std::vector<UnitVector>& needles,
                                              const std::vector<UnitVector>& haystack, double c1) override;
};

} // namespace tmk

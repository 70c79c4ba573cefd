#pragma once

#include "HashQuery.h"

namespace tmk {

// Level 1 through FAISS: a range search (radius c1) by inner product over the unit averages,
// so that every pair above the threshold is found rather than a fixed number of neighbours.
// The search is exhaustive (BLAS matrix products straight over the table's rows, no index to
// build or train); the size rule of an inverted-file index with floor(sqrt(N)) lists is kept as
// the program's contract, since callers fall back to hash-query on it.
class FaissSearch final : public CandidateSearch
{
public:
    // k-means needs this many points per list to train well (FAISS's own minimum).
    static constexpr std::size_t kMinPointsPerList = 39;

    // nlist = floor(sqrt(points)); training needs kMinPointsPerList points per list.
    static std::size_t listCount(std::size_t points);
    static std::size_t minimumPoints(std::size_t points);

    int refuse(std::size_t haystackCount) override;
    bool wantsUnitFloats() const override { return true; }
    std::vector<std::vector<uint32_t>> search(const AverageTable& table,
                                              const std::vector<uint32_t>& needleRows,
                                              std::size_t haystackRows, double c1) override;
};

} // namespace tmk

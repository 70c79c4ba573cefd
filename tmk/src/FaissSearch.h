#pragma once

#include "HashQuery.h"

namespace tmk {

// Level 1 through a FAISS inverted-file index over the unit averages with the inner-product
// metric, queried by range (radius c1), so that every pair above the threshold can be found
// rather than a fixed number of neighbours.
class FaissSearch final : public CandidateSearch
{
public:
    // k-means needs this many points per list to train well (FAISS's own minimum).
    static constexpr std::size_t kMinPointsPerList = 39;

    // nlist = floor(sqrt(points)); training needs kMinPointsPerList points per list.
    static std::size_t listCount(std::size_t points);
    static std::size_t minimumPoints(std::size_t points);
    // Lists probed per query for a threshold: all of them below kFullProbeBelow, where a range
    // search reaches most of the space anyway.
    static std::size_t probeCount(double c1, std::size_t lists);
    static constexpr double kFullProbeBelow = 0.6;

    int refuse(std::size_t haystackCount) override;
    std::vector<std::vector<uint32_t>> search(const std::vector<UnitVector>& needles,
                                              const std::vector<UnitVector>& haystack, double c1) override;

    // Overrides probeCount (tests and measurements); 0 means automatic.
    void setProbes(std::size_t probes) { probes_ = probes; }

private:
    std::size_t probes_ = 0;
};

} // namespace tmk
